// Which side the tool panel docks on: read at start, changed in Settings
// (this device), read by the main window.
import { create } from "zustand";
import type { PanelSide } from "../domain/settings";

export const useLayout = create<{ panelSide: PanelSide }>(() => ({ panelSide: "right" }));
