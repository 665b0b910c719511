// The tone and colour sliders' values: their ranges, how a value is shown and
// typed, and the changes the Edit image tab makes to a photo's adjustments.
import { TONE_KEYS, defaultAdjustments, type ToneAdjustments } from "../../domain/photoEdit";

export { defaultAdjustments };
import { editsOf, updateEdits } from "../../state/project";

export type ToneKey = (typeof TONE_KEYS)[number];

export interface SliderDef {
  key: ToneKey;
  label: string;
  min: number;
  max: number;
  step: number;
  unit?: string;
}

export const TONE_SLIDERS: readonly SliderDef[] = [
  { key: "exposure", label: "Exposure", min: -4, max: 4, step: 0.1, unit: "EV" },
  { key: "contrast", label: "Contrast", min: -100, max: 100, step: 1 },
  { key: "highlights", label: "Highlights", min: -100, max: 100, step: 1 },
  { key: "shadows", label: "Shadows", min: -100, max: 100, step: 1 },
];

export const COLOR_SLIDERS: readonly SliderDef[] = [
  { key: "temperature", label: "Temp", min: -100, max: 100, step: 1 },
  { key: "tint", label: "Tint", min: -100, max: 100, step: 1 },
  { key: "vibrance", label: "Vibrance", min: -100, max: 100, step: 1 },
  { key: "saturation", label: "Saturation", min: -100, max: 100, step: 1 },
];

/** "+1.3 EV", "-0.5 EV", "0.0 EV"; "+12", "-7", "0". */
export function formatAdjustment(def: Pick<SliderDef, "unit" | "step">, v: number): string {
  const decimals = def.step < 1 ? 1 : 0;
  const r = Number(v.toFixed(decimals));
  const sign = r > 0 ? "+" : r < 0 ? "-" : "";
  const text = `${sign}${Math.abs(r).toFixed(decimals)}`;
  return def.unit ? `${text} ${def.unit}` : text;
}

/** On the slider's steps and inside its range. */
export function clampToSlider(def: Pick<SliderDef, "min" | "max" | "step">, v: number): number {
  const stepped = Math.round(v / def.step) * def.step;
  const decimals = def.step < 1 ? 1 : 0;
  return Number(Math.min(def.max, Math.max(def.min, stepped)).toFixed(decimals));
}

/** A typed value: the number clamped to the range, or null when the text is not a number. */
export function parseTyped(def: Pick<SliderDef, "min" | "max" | "step">, text: string): number | null {
  const t = text.trim().replace(/^\+/, "").replace(/\s*ev$/i, "").replace(",", ".");
  if (t === "" || !/^-?(\d+\.?\d*|\.\d+)$/.test(t)) return null;
  const n = Number(t);
  return Number.isFinite(n) ? clampToSlider(def, n) : null;
}

export function allZero(a: ToneAdjustments | null | undefined): boolean {
  return !a || TONE_KEYS.every((k) => a[k] === 0);
}

/** One value set; the photo's first change starts from the default adjustments. */
export function setAdjustment(path: string, key: ToneKey, value: number) {
  const cur = editsOf(path)?.adjustments;
  if (cur && cur[key] === value) return;
  updateEdits(path, (s) => ({ ...s, adjustments: { ...(s.adjustments ?? defaultAdjustments()), [key]: value } }));
}

/** A section's "Reset": its four values to 0. */
export function resetSection(path: string, keys: readonly ToneKey[]) {
  const cur = editsOf(path)?.adjustments;
  if (!cur || keys.every((k) => cur[k] === 0)) return;
  updateEdits(path, (s) => {
    const next = { ...(s.adjustments ?? defaultAdjustments()) };
    for (const k of keys) next[k] = 0;
    return { ...s, adjustments: next };
  });
}

/** "Reset All": the defaults. */
export function resetAllAdjustments(path: string) {
  if (allZero(editsOf(path)?.adjustments)) return;
  updateEdits(path, (s) => ({ ...s, adjustments: defaultAdjustments() }));
}
