// @vitest-environment node
// Time of one pin choice, the synchronous step that holds the tab: 200 found
// candidates over a 6000 × 4000 photo, with the free-place search and with
// centred labels (npx vitest bench --run src/features/auto-poi).
import { bench, describe } from "vitest";
import type { PlaceArea } from "../arrange";
import type { AutoPoiCandidate } from "./candidates";
import { leftOutCounts, selectAutoPoiPins, type PinChoiceOptions } from "./choose";

/** A fixed pseudo-random sequence, so every run measures the same scene. */
function lcg(seed: number) {
  let s = seed >>> 0;
  return () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 4294967296);
}

const W = 6000, H = 4000;
const rnd = lcg(7);
const CATS = ["schools", "shopping", "parks", "lifestyle", "transport", "landmarks"];
const candidates: AutoPoiCandidate[] = Array.from({ length: 200 }, (_, i) => ({
  id: `p${i}`,
  name: ["North School", "Mall", "Green Park", "Café", "Station", "Tower"][i % 6]!,
  address: null,
  lat: 0,
  lon: 0,
  categoryId: CATS[i % 6]!,
  rating: 3 + rnd() * 2,
  userRatingCount: Math.floor(rnd() * 2000),
  relevance: null,
  popularityRank: null,
  u: 0.02 * W + rnd() * 0.96 * W,
  v: 0.3 * H + rnd() * 0.68 * H,
  visible: rnd() > 0.05,
  distanceM: 200 + rnd() * 3500,
}));
const blocked: PlaceArea[] = [
  { kind: "marker", rect: [2800, 2200, 3200, 2600] },
  { kind: "label", rect: [1000, 1800, 1600, 1900] },
  { kind: "text", rect: [200, 3600, 2200, 3800] },
];
const options: PinChoiceOptions = {
  imageWidth: W,
  imageHeight: H,
  horizonV: (u) => 1000 + u * 0.02,
  maxPins: 8 + 2,
  reserved: [{ id: "house", u: 3000, v: 2600, labelWidth: 500, labelHeight: 90 }, { id: "x", u: 1300, v: 1990 }],
  blocked,
  labelBox: (c) => ({ width: 180 + c.name.length * 38, height: 90 }),
  arrange: true,
  lineWidth: 2,
  dotRect: [-14, -14, 14, 14],
};

/** The worst case: 200 candidates crowded into a strip with wide labels, so few fit and every one is tried. */
const crowded: AutoPoiCandidate[] = candidates.map((c, i) => ({
  ...c,
  u: 0.35 * W + ((i * 37) % 200) * 0.0006 * W,
  v: 0.6 * H + ((i * 53) % 200) * 0.0003 * H,
  visible: true,
}));
const scenes = { spread: candidates, crowded };

for (const [name, cs] of Object.entries(scenes)) {
  const pins = selectAutoPoiPins(cs, options);
  console.log(`[Bench] 200 candidates, ${name}: ${pins.length} pins, left out ${JSON.stringify(leftOutCounts(cs, options, pins))}`);
}

const settings = { time: 3000, warmupIterations: 5 };
describe("selectAutoPoiPins, 200 candidates", () => {
  for (const [name, cs] of Object.entries(scenes)) {
    bench(`${name}, with the free-place search`, () => {
      selectAutoPoiPins(cs, options);
    }, settings);
    bench(`${name}, with the free-place search, plus the left-out counts`, () => {
      leftOutCounts(cs, options, selectAutoPoiPins(cs, options));
    }, settings);
    bench(`${name}, centred labels`, () => {
      selectAutoPoiPins(cs, { ...options, arrange: false });
    }, settings);
  }
});
