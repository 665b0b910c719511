import { describe, expect, it } from "vitest";
import { scrollThumb } from "./ZoomControls";

// A 1000-px view (track 988) over a photo 2000 px wide: content 2032 with the padding.
describe("scrollThumb", () => {
  it.each([
    ["a photo that fits has none", 16, 968, null],
    ["scrolled to the start", 16, 2000, { offset: 0, length: (1000 / 2032) * 988 }],
    ["scrolled to the end", 1000 - 16 - 2000, 2000, { offset: 988 - (1000 / 2032) * 988, length: (1000 / 2032) * 988 }],
    ["half way", 16 - (2032 - 1000) / 2, 2000, { offset: (988 - (1000 / 2032) * 988) / 2, length: (1000 / 2032) * 988 }],
    ["a pan past the edge keeps the thumb in its track", 200, 2000, { offset: 0, length: (1000 / 2032) * 988 }],
  ])("%s", (_name, start, size, want) => {
    const got = scrollThumb(start, size, 1000, 988);
    if (want === null) expect(got).toBeNull();
    else {
      expect(got!.offset).toBeCloseTo(want.offset, 9);
      expect(got!.length).toBeCloseTo(want.length, 9);
    }
  });
});
