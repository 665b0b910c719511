import { describe, expect, it } from "vitest";
import { blackAndWhite, gaussianBlur, runPixelJob } from "./pixels";

function image(w: number, h: number, at: (x: number, y: number) => [number, number, number, number]) {
  const d = new Uint8ClampedArray(w * h * 4);
  for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) d.set(at(x, y), (y * w + x) * 4);
  return d;
}

describe("outside effects on pixels", () => {
  it("blur: a flat image stays flat (edges clamped), alpha is kept, below sigma 0.1 nothing changes", () => {
    const flat = image(9, 5, () => [200, 100, 50, 77]);
    gaussianBlur(flat, 9, 5, 4);
    expect(new Set(flat)).toEqual(new Set([200, 100, 50, 77]));
    const edge = image(9, 1, (x) => (x < 4 ? [0, 0, 0, 255] : [255, 255, 255, 10]));
    const before = new Uint8ClampedArray(edge);
    gaussianBlur(edge, 9, 1, 0.09);
    expect(edge).toEqual(before);
  });

  it("blur: a step is smoothed symmetrically, with the weights of a sigma-1 Gaussian over radius 3", () => {
    const d = image(7, 1, (x) => (x === 3 ? [255, 0, 0, 255] : [0, 0, 0, 255]));
    gaussianBlur(d, 7, 1, 1);
    const reds = Array.from({ length: 7 }, (_, x) => d[x * 4]!);
    const w = [-3, -2, -1, 0, 1, 2, 3].map((i) => Math.exp(-(i * i) / 2));
    const sum = w.reduce((a, b) => a + b);
    expect(reds).toEqual(w.map((v) => Math.round((255 * v) / sum)));
    expect(reds[0]).toBe(reds[6]);
  });

  it("black-and-white: min(255, round(luma)), alpha kept", () => {
    const d = new Uint8ClampedArray([255, 255, 255, 9, 255, 0, 0, 255, 0, 0, 255, 1, 10, 200, 30, 3]);
    blackAndWhite(d);
    expect(Array.from(d)).toEqual([255, 255, 255, 9, 54, 54, 54, 255, 18, 18, 18, 1, 147, 147, 147, 3]);
  });

  it("the job: tone on the picture, then the outside copy blurred and made grey; no copy without effects", () => {
    const calls: string[] = [];
    const toneFn = (d: Uint8ClampedArray) => (calls.push("tone"), d.fill(128));
    const picture = image(3, 3, () => [255, 0, 0, 255]);
    const tone = { version: 1, enabled: true, exposure: 1, contrast: 0, highlights: 0, shadows: 0, temperature: 0, tint: 0, saturation: 0, vibrance: 0 };
    const r = runPixelJob({ width: 3, height: 3, picture, tone, effects: { blurSigma: 0, bw: true } }, toneFn);
    expect(calls).toEqual(["tone"]);
    expect(Array.from(r.picture.slice(0, 4))).toEqual([128, 128, 128, 128]);
    expect(r.outside).not.toBe(r.picture);
    expect(runPixelJob({ width: 3, height: 3, picture, tone: null, effects: null }, toneFn).outside).toBeNull();
  });
});
