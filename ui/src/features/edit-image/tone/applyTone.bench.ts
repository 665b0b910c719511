// @vitest-environment node
// The tone on a preview-sized (3072 x 2048) photo-like picture: smooth
// gradients with sensor-like noise, so colours repeat about as often as in a
// real photo (npx vitest bench --run src/features/edit-image/tone).
import { bench, describe } from "vitest";
import { applyTonePreview, defaultAdjustments } from "./applyTone";

const W = 3072;
const H = 2048;
const source = new Uint8ClampedArray(W * H * 4);
let seed = 12345;
const noise = () => {
  seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
  return ((seed >>> 16) & 7) - 3;
};
for (let y = 0; y < H; y++) {
  for (let x = 0; x < W; x++) {
    const i = (y * W + x) * 4;
    source[i] = 40 + (x * 150) / W + 30 * Math.sin(y / 97) + noise();
    source[i + 1] = 60 + (y * 120) / H + 25 * Math.cos(x / 131) + noise();
    source[i + 2] = 90 + ((x + y) * 80) / (W + H) + noise();
    source[i + 3] = 255;
  }
}

const one = { ...defaultAdjustments(), enabled: true, exposure: 0.6 };
const all = {
  ...defaultAdjustments(),
  enabled: true,
  exposure: 0.6,
  contrast: 30,
  highlights: -40,
  shadows: 35,
  temperature: 25,
  tint: -15,
  saturation: 20,
  vibrance: 30,
};

describe("applyTonePreview 3072 x 2048", () => {
  bench("exposure only", () => applyTonePreview(source.slice(), one), { iterations: 5, time: 0 });
  bench("all eight sliders", () => applyTonePreview(source.slice(), all), { iterations: 5, time: 0 });
  bench("copy alone (floor)", () => void source.slice(), { iterations: 5, time: 0 });
});
