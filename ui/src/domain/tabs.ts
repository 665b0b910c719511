// The tool panel's tabs in order, with their number keys, and which are
// offered in each mode.

export type TabId =
  | "info" | "edit" | "ai" | "calibrate" | "poi-search" | "auto-poi" | "pois-in-image" | "boundary" | "text" | "profile";

export interface TabDef {
  id: TabId;
  label: string;
  key: number | null;
}

export const TABS: readonly TabDef[] = [
  { id: "info", label: "Info", key: 1 },
  { id: "edit", label: "Edit image", key: 2 },
  { id: "ai", label: "AI editing", key: 3 },
  { id: "calibrate", label: "Calibrate", key: null },
  { id: "poi-search", label: "POI Search", key: 4 },
  { id: "auto-poi", label: "Auto POI", key: 5 },
  { id: "pois-in-image", label: "POIs in image", key: 6 },
  { id: "boundary", label: "Boundary", key: 7 },
  { id: "text", label: "Text", key: 8 },
  { id: "profile", label: "Profile", key: 9 },
];

export const FIRST_TAB: TabId = "edit";
export const TAB_AFTER_OPEN: TabId = "poi-search";

/** Flight-data mode hides Calibrate; calibration mode hides Auto POI. */
export function tabHidden(id: TabId, flightDataMode: boolean): boolean {
  return flightDataMode ? id === "calibrate" : id === "auto-poi";
}

export function visibleTabs(flightDataMode: boolean): TabDef[] {
  return TABS.filter((t) => !tabHidden(t.id, flightDataMode));
}

/** Where a switch lands: Calibrate does not exist in flight-data mode. */
export function resolveTab(id: TabId, flightDataMode: boolean): TabId {
  if (flightDataMode && id === "calibrate") return TAB_AFTER_OPEN;
  return id;
}

/** The tab a number key opens, or null when it is hidden, disabled or unknown. */
export function tabForKey(
  key: number,
  flightDataMode: boolean,
  disabledReason: (id: TabId) => string | null,
): TabId | null {
  const t = TABS.find((d) => d.key === key);
  if (!t || tabHidden(t.id, flightDataMode) || disabledReason(t.id) !== null) return null;
  return t.id;
}
