// @vitest-environment node
// The fast tone (gamma tables, colour cache, 32-bit pixel loop) against the
// formula written out step by step with Math.pow per channel, on a table of
// pictures and settings: every byte within one level, alpha untouched.
import { describe, expect, it } from "vitest";
import type { ToneAdjustments } from "../../../domain/photoEdit";
import { TONE_PARAMS, applyTonePreview, defaultAdjustments } from "./applyTone";

const clamp = (v: number, lo: number, hi: number) => (v < lo ? lo : v > hi ? hi : v);
const s = (a: number, b: number, x: number) => {
  const t = clamp((x - a) / (b - a), 0, 1);
  return t * t * (3 - 2 * t);
};

/** One pixel through the eleven steps, as plainly as they read. */
function reference(rgb: [number, number, number], a: ToneAdjustments): [number, number, number] {
  const P = TONE_PARAMS;
  const luma = (c: number[]) => clamp(P.luma[0]! * c[0]! + P.luma[1]! * c[1]! + P.luma[2]! * c[2]!, 0, P.guards.lumMax);
  let c = rgb.map((b) => Math.pow(b / 255, P.gamma));
  if (a.exposure !== 0) c = c.map((v) => v * Math.pow(2, a.exposure * P.response.exposure));
  const Y = luma(c);
  const q = Math.min(1, Y * P.darkGuardScale);
  if (a.highlights !== 0) {
    const f = 1 + s(P.highlightMask[0]!, P.highlightMask[1]!, Y) * (a.highlights / 100) * P.response.highlights;
    c = c.map((v) => v * f);
  }
  if (a.shadows !== 0) {
    const f = 1 + (1 - s(P.shadowMask[0]!, P.shadowMask[1]!, Y)) * (a.shadows / 100) * P.response.shadows;
    c = c.map((v) => v * f);
  }
  if (a.contrast !== 0) {
    const e = 1 + (a.contrast / 100) * P.response.contrast;
    const M = P.midpoint;
    const eps = P.guards.contrastEpsilon;
    c = c.map((v) => {
      v = clamp(v, eps, 1 - eps);
      return clamp(v <= M ? M * Math.pow(v / M, e) : 1 - (1 - M) * Math.pow((1 - v) / (1 - M), e), 0, 1);
    });
  }
  if (a.temperature !== 0) {
    const u = (a.temperature / 100) * P.response.temperature * q;
    c = [c[0]! * (1 + u), c[1]!, c[2]! * (1 - u)];
  }
  if (a.tint !== 0) c = [c[0]!, c[1]! * (1 + (a.tint / 100) * P.response.tint * q), c[2]!];
  if (a.vibrance !== 0) {
    const L = luma(c);
    const spread = Math.max(...c.map((v) => Math.abs(v - L)));
    const sat = L > P.guards.vibranceLumFloor ? Math.min(spread / L, P.guards.vibranceSatCap) : 0;
    const f = Math.max(P.guards.saturationFactorFloor, 1 + (a.vibrance / 100) * P.response.vibrance * (1 - Math.min(sat, 1)) * q);
    c = c.map((v) => L + (v - L) * f);
  }
  if (a.saturation !== 0) {
    const L = luma(c);
    const f = Math.max(P.guards.saturationFactorFloor, 1 + (a.saturation / 100) * P.response.saturation * q);
    c = c.map((v) => L + (v - L) * f);
  }
  return c.map((v) => Math.trunc(Math.pow(clamp(v, 0, 1), 1 / P.gamma) * 255 + 0.5)) as [number, number, number];
}

function picture(w: number, h: number, colour: (x: number, y: number) => [number, number, number]): Uint8ClampedArray {
  const px = new Uint8ClampedArray(w * h * 4);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const [r, g, b] = colour(x, y);
      px.set([r, g, b, (x * 31 + y * 17) % 256], (y * w + x) * 4);
    }
  return px;
}

let seed = 12345;
const rand = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) >>> 24) & 0xff;

const PICTURES: Array<[string, Uint8ClampedArray]> = [
  ["grey ramp", picture(256, 2, (x) => [x, x, x])],
  ["colour cube corners and edges", picture(64, 64, (x, y) => [(x * 4) & 0xff, (y * 4) & 0xff, ((x + y) * 2) & 0xff])],
  ["noise", picture(97, 61, () => [rand(), rand(), rand()])],
  ["deep shadows", picture(40, 40, () => [rand() >> 4, rand() >> 4, rand() >> 4])],
  ["near white and saturated", picture(40, 40, (x) => (x % 2 ? [255, 250 - (x % 7), 240] : [255, x * 3, 0]))],
];

const adj = (v: Partial<ToneAdjustments>): ToneAdjustments => ({ ...defaultAdjustments(), ...v });
const SETTINGS: ToneAdjustments[] = [
  adj({ exposure: 1 }),
  adj({ exposure: -4 }),
  adj({ exposure: 4, contrast: 100 }),
  adj({ contrast: -100 }),
  adj({ highlights: -100, shadows: 100 }),
  adj({ highlights: 100, shadows: -100 }),
  adj({ temperature: 100, tint: -100 }),
  adj({ temperature: -60, tint: 45 }),
  adj({ vibrance: 100 }),
  adj({ vibrance: -100, saturation: 100 }),
  adj({ saturation: -100 }),
  adj({ exposure: 0.6, contrast: 30, highlights: -40, shadows: 35, temperature: 25, tint: -15, saturation: 20, vibrance: 30 }),
  adj({ exposure: -1.3, contrast: -20, highlights: 70, shadows: -55, temperature: -35, tint: 60, saturation: -45, vibrance: 80 }),
];

describe("the tone against its formula", () => {
  it("gives every byte within one level of the formula on each picture and setting, alpha untouched", () => {
    const worst: string[] = [];
    let offByOne = 0;
    let bytes = 0;
    for (const [name, source] of PICTURES) {
      for (const a of SETTINGS) {
        const fast = source.slice();
        applyTonePreview(fast, a);
        for (let i = 0; i < source.length; i += 4) {
          const want = reference([source[i]!, source[i + 1]!, source[i + 2]!], a);
          for (let k = 0; k < 3; k++) {
            const d = Math.abs(fast[i + k]! - want[k]!);
            bytes++;
            if (d === 1) offByOne++;
            if (d > 1 && worst.length < 5) worst.push(`${name} ${JSON.stringify(a)} @${i / 4}: ${fast[i + k]} vs ${want[k]}`);
          }
          if (fast[i + 3] !== source[i + 3]) worst.push(`${name}: alpha changed at ${i / 4}`);
        }
      }
    }
    expect(worst).toEqual([]);
    // Off by one only where the two orders of arithmetic land either side of a step: rare.
    expect(offByOne / bytes).toBeLessThan(0.001);
  });
});
