// @vitest-environment node
// Label boxes of a photo's labels with widths from the measuring cache, beside
// the geometry alone (widths handed in directly) as the floor, and a cache hit
// beside a bare map lookup (npx vitest bench --run src/features/preview).
import { bench, describe } from "vitest";
import { LABEL_STYLE_DEFAULTS } from "../../domain/styles";
import { createTextMeasurer, labelBox, labelFont, type Measure } from ".";

const names = Array.from({ length: 40 }, (_, i) => `Place number ${i} on Harbour Road`);
const distances = names.map((_, i) => `${(i * 0.37 + 0.2).toFixed(2)}km`);
const width = (text: string, font: string) => text.length * (font.startsWith("700") ? 7.1 : 6.3);
const measurer = createTextMeasurer({ spanWidth: width, canvasWidth: width }, "webkit");
const family = labelFont("bundled:inter").family;
const styles = [
  LABEL_STYLE_DEFAULTS,
  { ...LABEL_STYLE_DEFAULTS, shape: "minimal" },
  { ...LABEL_STYLE_DEFAULTS, mode: "icon" },
];

function boxes(measure: Measure) {
  for (const style of styles) {
    for (let i = 0; i < names.length; i++) {
      labelBox({ style, family, name: names[i]!, distanceText: distances[i]!, imageWidth: 4000, engine: "webkit", measure });
    }
  }
}
boxes(measurer.measureText);

const keys = names.map((n) => `m\u0000700 44px ${family}\u0000${n}`);
const plain = new Map(keys.map((k) => [k, 1]));

describe("label measuring", () => {
  bench("120 label boxes, widths from the cache", () => boxes(measurer.measureText));
  bench("120 label boxes, widths handed in (floor)", () => boxes(width));
  bench("40 cache hits", () => {
    for (const n of names) measurer.measureText(n, `700 44px ${family}`);
  });
  bench("40 map lookups (floor)", () => {
    for (const k of keys) plain.get(k);
  });
});
