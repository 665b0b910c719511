// The export dialog's state: the settings (kept while the app runs), the
// selected preset, the user's presets and whether a run is busy.
import { create } from "zustand";
import { applyPreset, BUILT_IN_PRESETS, presetFromSettings, type ExportPreset, type PresetList } from "./presets";
import { DEFAULT_SETTINGS, type ExportSettings, type PresetField } from "./settings";

export interface ExportState {
  settings: ExportSettings;
  selectedPresetId: string | null;
  userPresets: readonly ExportPreset[];
  busy: boolean;
}

export const useExport = create<ExportState>(() => ({
  settings: { ...DEFAULT_SETTINGS },
  selectedPresetId: null,
  userPresets: [],
  busy: false,
}));

let presetList: PresetList | null = null;

export function installPresetList(list: PresetList) {
  presetList = list;
  useExport.setState({ userPresets: list.items() });
}

/** Replaces the user's presets (a library import), kept in memory and stored whole. */
export function replaceUserPresets(raw: readonly unknown[]) {
  if (!presetList) return;
  presetList.replace(raw);
  useExport.setState({ userPresets: presetList.items() });
}

/** The user's presets as the dialog keeps them once the storage refused them; null while they are stored as they are. */
export function userPresetItems(): readonly ExportPreset[] | null {
  return presetList?.unsaved() ? presetList.items() : null;
}

export function allPresets(s: ExportState = useExport.getState()): readonly ExportPreset[] {
  return [...BUILT_IN_PRESETS, ...s.userPresets];
}

/** The fields whose change makes the settings no longer those of the selected preset. */

/** A change that clears the selected preset (format, quality, sizes, subfolder, policy, pattern). */
export function changeSettings(patch: Partial<Pick<ExportSettings, PresetField | "transparent">>) {
  const s = useExport.getState();
  // Choosing what is already chosen changes nothing, so the preset stays selected.
  if (Object.entries(patch).every(([k, v]) => s.settings[k as keyof ExportSettings] === v)) return;
  useExport.setState({ settings: { ...s.settings, ...patch }, selectedPresetId: null });
}

/** A change that keeps the selected preset (scope, destination). */
export function changeDestination(patch: Partial<Pick<ExportSettings, "scope" | "sameFolder" | "outputDir">>) {
  useExport.setState((s) => ({ settings: { ...s.settings, ...patch } }));
}

export function selectPreset(preset: ExportPreset) {
  useExport.setState((s) => ({ settings: applyPreset(s.settings, preset), selectedPresetId: preset.id }));
}

/**
 * Applies a preset by id without its destination (a profile does this);
 * false when no preset has that id.
 */
export function applyPresetById(id: string): boolean {
  const preset = allPresets().find((p) => p.id === id);
  if (!preset) return false;
  useExport.setState((s) => ({ settings: applyPreset(s.settings, preset, false), selectedPresetId: preset.id }));
  return true;
}

export function saveCurrentAsPreset(name: string, nowMs: number): ExportPreset | null {
  if (name.trim() === "") return null;
  const preset = presetFromSettings(useExport.getState().settings, name, nowMs);
  presetList?.add(preset);
  useExport.setState({ userPresets: presetList?.items() ?? [...useExport.getState().userPresets, preset], selectedPresetId: preset.id });
  return preset;
}

export function deleteUserPreset(id: string) {
  presetList?.remove(id);
  useExport.setState((s) => ({
    userPresets: presetList?.items() ?? s.userPresets.filter((p) => p.id !== id),
    selectedPresetId: s.selectedPresetId === id ? null : s.selectedPresetId,
  }));
}
