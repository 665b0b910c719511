// The folder feature's own state: the chooser's listing and ticks, and the
// navigator's tree. Nothing outside the feature reads it.
import { create } from "zustand";
import type { DirectoryEntry } from "../../platform/commands";
import { THUMB_SIZE_DEFAULT, type ChooserFilter } from "./chooserModel";

export interface ChooserView {
  /** Which listing the view shows; a later request replaces an earlier one's answer. */
  request: number;
  path: string | null;
  listing: boolean;
  photos: readonly string[];
  edited: ReadonlySet<string>;
  /** The sidecar listing failed: nothing is marked edited. */
  scanFailed: boolean;
  filter: ChooserFilter;
  ticked: ReadonlySet<string>;
  lastClicked: string | null;
  /** The "Thumbnails" slider; kept for the session. */
  size: number;
}

export const useChooser = create<ChooserView>(() => ({
  request: 0,
  path: null,
  listing: false,
  photos: [],
  edited: new Set(),
  scanFailed: false,
  filter: "all",
  ticked: new Set(),
  lastClicked: null,
  size: THUMB_SIZE_DEFAULT,
}));

export interface NavigatorEntry extends DirectoryEntry {
  image_count: number;
  has_children: boolean;
}

export interface NavigatorView {
  /** null until `get_navigator_roots` has answered. */
  roots: readonly NavigatorEntry[] | null;
  children: Readonly<Record<string, readonly NavigatorEntry[]>>;
  expanded: Readonly<Record<string, boolean>>;
  loading: Readonly<Record<string, boolean>>;
  /** The main window's side panel. */
  panelShown: boolean;
}

export const useNavigator = create<NavigatorView>(() => ({
  roots: null,
  children: {},
  expanded: {},
  loading: {},
  panelShown: false,
}));

/** A native directory list, with its counts read defensively. */
export function asEntries(v: unknown): NavigatorEntry[] {
  if (!Array.isArray(v)) return [];
  const out: NavigatorEntry[] = [];
  for (const e of v) {
    if (typeof e !== "object" || e === null) continue;
    const r = e as Record<string, unknown>;
    if (typeof r.path !== "string" || typeof r.name !== "string") continue;
    out.push({
      ...r,
      name: r.name,
      path: r.path,
      image_count: typeof r.image_count === "number" ? r.image_count : 0,
      has_children: r.has_children === true,
    });
  }
  return out;
}
