// Expected values come from pin_marks.py beside this file, an independent
// implementation of the same hash and text (run it to print them).
import { describe, expect, it } from "vitest";
import type { PhotoEditState } from "../../domain/photoEdit";
import { handOffsets, pinFingerprint, pinMark, type PinOffsets } from "./fingerprint";

describe("pin fingerprint", () => {
  it.each<[string, string | null, boolean, PinOffsets[], string]>([
    ["plain", null, false, [], "slphf.qam187"],
    ["starred", null, true, [], "1ktc45k.12v0lem"],
    ["renamed", "Nan's café", false, [], "17e3d25.qvu5kq"],
    ["label offset by hand", null, false, [["DJI_0001.JPG", { x: 12.5, y: -40 }, null]], "1sfw8ow.om4gd0"],
    ["dot offset", null, true, [["DJI_0001.JPG", null, { x: -3, y: 0.25 }]], "1jiu6k2.1mdkswk"],
    // Code-unit order puts the emoji (a surrogate pair) before the full-width letter.
    ["files sorted by code units", "Hafen 🚤", true, [
      ["zeta.jpg", { x: 1, y: 2 }, null],
      ["Zeta.jpg", null, { x: 3, y: 4 }],
      ["été.jpg", { x: 5, y: 6 }, { x: 7, y: 8 }],
      ["😀.jpg", { x: 0, y: -1 }, null],
      ["Ａ.jpg", null, { x: 9, y: 9 }],
    ], "16xn9jn.1avfh7w"],
    ["empty text", "", false, [], "ymmjwm.1xvd8fm"],
  ])("%s", (_name, customName, starred, offsets, want) => {
    expect(pinFingerprint({ customName, starred, offsets })).toBe(want);
  });

  it("reads hand-set offsets from the photos: an automatic label offset is no hand's work", () => {
    const photos: Record<string, PhotoEditState> = {
      "b.jpg": { poiOffsets: { p: { x: 12.5, y: -40 } } },
      "a.jpg": { poiOffsets: { p: { x: 4, y: 0 } }, autoLabelOffsets: { p: { x: 4, y: 0 } } },
      "c.jpg": { poiBaseOffsets: { q: { x: 1, y: 1 } } },
    };
    expect(handOffsets("a.jpg", photos["a.jpg"]!, "p")).toBeNull();
    expect(handOffsets("c.jpg", photos["c.jpg"]!, "p")).toBeNull();
    expect(pinMark("p", undefined, false, { ...photos, "DJI_0001.JPG": photos["b.jpg"]!, "b.jpg": {} })).toBe("1sfw8ow.om4gd0");
    expect(pinMark("p", { customName: "Nan's café" }, false, {})).toBe("17e3d25.qvu5kq");
    // The hand moved the label off its automatic place: now it counts.
    const moved = { "a.jpg": { poiOffsets: { p: { x: 5, y: 0 } }, autoLabelOffsets: { p: { x: 4, y: 0 } } } };
    expect(pinMark("p", undefined, false, { "a.jpg": photos["a.jpg"]! })).toBe("slphf.qam187");
    expect(pinMark("p", undefined, false, moved)).not.toBe("slphf.qam187");
  });
});
