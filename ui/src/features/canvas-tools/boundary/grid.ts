// "Show grid": a preview aid over the photo while the Boundary tab is open,
// remembered on this device and never part of an export.
import { create } from "zustand";
import { KEYS, settingsReader, writeSetting, type KeyValueStorage } from "../../../domain/settings";

let storage: KeyValueStorage | null = null;

export const useBoundaryGrid = create<{ on: boolean }>(() => ({ on: false }));

export function loadBoundaryGrid(s: KeyValueStorage | null) {
  storage = s;
  useBoundaryGrid.setState({ on: settingsReader(s).boundaryGrid() });
}

export function setBoundaryGrid(on: boolean) {
  useBoundaryGrid.setState({ on });
  writeSetting(storage, KEYS.boundaryGrid, on ? "on" : "off");
}

/** The lines' positions in tenths of the photo: 10 % to 90 %. */
export const GRID_STEPS = [1, 2, 3, 4, 5, 6, 7, 8, 9].map((i) => i / 10);
