// The tab keys 1..9 and the rail's Export (0), as registry actions so the
// rail's hints show the same keys the router runs.
import type { ActionRegistry, UserAction } from "../../actions/registry";
import { resolveTab, TABS, tabHidden, type TabId } from "../../domain/tabs";
import { anyDialogOpen, useDialogs } from "../../state/dialogs";
import { useModes } from "../../state/modes";
import { usePhotos } from "../../state/photos";
import { setActiveTab } from "../../state/project";
import { tabDisabledReason } from "./seams";

export const tabActionId = (id: TabId) => `tab.${id}`;

/** Switches tabs the way the rail and the keys do (Calibrate goes to POI Search in flight-data mode). */
export function switchTab(id: TabId) {
  setActiveTab(resolveTab(id, useModes.getState().flightData));
}

export function registerToolPanelActions(registry: ActionRegistry): () => void {
  const tabs: UserAction[] = TABS.map((t) => ({
    id: tabActionId(t.id),
    label: t.label,
    keys: t.key === null ? undefined : [{ code: `Digit${t.key}` }, { code: `Numpad${t.key}` }],
    visible: () => !tabHidden(t.id, useModes.getState().flightData),
    disabledReason: () => tabDisabledReason(t.id),
    run: () => switchTab(t.id),
  }));
  return registry.register(...tabs, {
    id: "export.rail",
    label: "Export",
    hint: "Export the photos",
    keys: [{ code: "Digit0" }, { code: "Numpad0" }],
    scope: { inList: false },
    disabledReason: () => (usePhotos.getState().photos.length === 0 ? "Open a folder with photos first" : null),
    run: () => {
      if (anyDialogOpen()) return false;
      useDialogs.setState({ exportDialog: true });
    },
  });
}
