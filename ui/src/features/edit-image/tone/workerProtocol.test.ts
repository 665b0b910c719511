import { describe, expect, it } from "vitest";
import { applyTonePreview, defaultAdjustments } from "./applyTone";
import { rowBands, toneWorkerCount } from "./workerProtocol";

describe("sharing a preview's tone between workers", () => {
  it("uses up to four workers and leaves a core for the page", () => {
    const cases: Array<[number | undefined, number]> = [[undefined, 1], [0, 1], [1, 1], [2, 1], [3, 2], [5, 4], [16, 4]];
    for (const [cores, want] of cases) expect(toneWorkerCount(cores), String(cores)).toBe(want);
  });

  it("cuts the rows into contiguous bands that cover each row once", () => {
    for (const [height, count] of [[2048, 4], [7, 3], [2, 4], [1, 1], [1000, 1]] as const) {
      const bands = rowBands(height, count);
      expect(bands.length).toBe(Math.min(count, height));
      expect(bands[0]!.start).toBe(0);
      expect(bands.at(-1)!.end).toBe(height);
      bands.forEach((b, i) => {
        expect(b.end).toBeGreaterThan(b.start);
        if (i > 0) expect(b.start).toBe(bands[i - 1]!.end);
      });
    }
  });

  it("gives the same bytes toned band by band as toned whole", () => {
    const width = 37;
    const height = 23;
    const source = new Uint8ClampedArray(width * height * 4).map((_, i) => (i * 7919) % 256);
    const adjustments = { ...defaultAdjustments(), exposure: 0.4, contrast: 25, vibrance: -30, temperature: 12 };
    const whole = source.slice();
    applyTonePreview(whole, adjustments);
    const banded = source.slice();
    for (const b of rowBands(height, 4)) applyTonePreview(banded.subarray(b.start * width * 4, b.end * width * 4), adjustments);
    expect(banded).toEqual(whole);
    expect(whole).not.toEqual(source);
  });
});
