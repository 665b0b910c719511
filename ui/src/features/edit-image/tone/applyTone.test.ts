import { describe, expect, it } from "vitest";
import { GammaCurve, TONE_PARAMS, applyTonePreview, defaultAdjustments, gammaCurve } from "./applyTone";
import type { ToneAdjustments } from "../../../domain/photoEdit";

function adj(values: Partial<ToneAdjustments>): ToneAdjustments {
  return { ...defaultAdjustments(), ...values };
}

function pixel(r: number, g: number, b: number, a = 255): Uint8ClampedArray {
  return new Uint8ClampedArray([r, g, b, a]);
}

describe("gamma curve", () => {
  it("encodes exactly as the formula, at every step and between them", () => {
    const curve = gammaCurve(TONE_PARAMS.gamma);
    const probe: number[] = [-1, 0, 1e-300, 1, 2, NaN, Infinity];
    for (let k = 1; k < 256; k++) {
      const t = curve.thresholds[k]!;
      probe.push(t, t * (1 - 2 ** -52), t * (1 + 2 ** -52), (t + curve.thresholds[k - 1]!) / 2);
    }
    let seed = 7;
    for (let i = 0; i < 20000; i++) {
      seed = (seed * 1103515245 + 12345) % 2 ** 31;
      probe.push(seed / 2 ** 31);
    }
    const wrong = probe.filter((v) => curve.encode(v) !== GammaCurve.encodeFormula(v, TONE_PARAMS.gamma));
    expect(wrong).toEqual([]);
  });
});

describe("applyTonePreview", () => {
  it("takes the export's parameters and starts from the default record", () => {
    expect(TONE_PARAMS.response.exposure).toBe(0.5);
    expect(TONE_PARAMS.gamma).toBe(2.2);
    expect(defaultAdjustments()).toEqual({
      version: 1, enabled: true, exposure: 0, contrast: 0, highlights: 0, shadows: 0,
      temperature: 0, tint: 0, saturation: 0, vibrance: 0,
    });
  });

  it("leaves bytes alone without active adjustments", () => {
    for (const a of [null, defaultAdjustments(), adj({ exposure: 2, enabled: false })]) {
      const px = pixel(10, 128, 250);
      applyTonePreview(px, a);
      expect([...px]).toEqual([10, 128, 250, 255]);
    }
  });

  it("raises mid grey 128 to 150 at +1 EV and keeps alpha", () => {
    const px = new Uint8Array([128, 128, 128, 7, 128, 128, 128, 200]);
    applyTonePreview(px, adj({ exposure: 1 }));
    expect([...px]).toEqual([150, 150, 150, 7, 150, 150, 150, 200]);
  });
});
