import { describe, expect, it } from "vitest";
import type { BlockMarker, PhotoEditState, ToneAdjustments } from "../../../domain/photoEdit";
import { canonicalJson, thumbnailEditOf, thumbnailSignature, wantsEditedThumbnail, type ThumbPhoto } from "./edit";

const url = (p: string) => `asset://localhost${p}`;
const tone = (over: Partial<ToneAdjustments> = {}): ToneAdjustments => ({
  version: 1, enabled: true, exposure: 0, contrast: 0, highlights: 0, shadows: 0, temperature: 0, tint: 0, saturation: 0, vibrance: 0, ...over,
});
const ring = (n: number, closed = true): BlockMarker => ({
  id: "block-1",
  points: Array.from({ length: n }, (_, i) => ({ x: 10 * i, y: i % 2 ? 40 : 0 })),
  closed,
  stroke: { color: "#FFFFFF", width: 3 },
  fill: { color: "#FFFFFF", opacity: 0 },
  outside: { color: "#000000", opacity: 0.4, effect: "blur" },
  texts: [],
});
const photo = (over: Partial<ThumbPhoto> = {}): ThumbPhoto => ({
  path: "/f/a.jpg",
  base64: "asset://localhost/f/a.jpg?v=1",
  hires_base64: null,
  exif: { image_width: 4000, image_height: 3000, source_crop: null },
  ...over,
});

describe("which photos get an edited thumbnail", () => {
  it.each<[string, PhotoEditState, boolean]>([
    ["no edits", {}, false],
    ["a rating and places only", { rating: 4, enabledPoiIds: ["p"] }, false],
    ["a crop", { crop: { cx: 10, cy: 10, w: 5, h: 5, angleDeg: 0 } }, true],
    ["tone", { adjustments: tone({ tint: 5 }) }, true],
    ["tone all zero", { adjustments: tone() }, false],
    ["tone disabled", { adjustments: tone({ exposure: 1, enabled: false }) }, false],
    ["an active edited base", { editedBase: { action: "sky", cachePath: "/c/eb.jpg", active: true } }, true],
    ["an inactive edited base", { editedBase: { action: "sky", cachePath: "/c/eb.jpg", active: false } }, false],
    ["a closed boundary of 3 points", { blockMarker: ring(3) }, true],
    ["an open boundary", { blockMarker: ring(4, false) }, false],
    ["a closed ring of 2 points", { blockMarker: ring(2) }, false],
  ])("%s → %s", (_name, state, want) => {
    expect(wantsEditedThumbnail(state)).toBe(want);
    expect(thumbnailEditOf(photo(), state, url) !== null).toBe(want);
  });
});

describe("the thumbnail record", () => {
  it("takes the edited base, else the full-size picture, else the first; a data URL is named by the path", () => {
    const eb = { editedBase: { action: "sky", cachePath: "/c/eb.jpg", active: true, contentHash: "h1" } };
    expect(thumbnailEditOf(photo({ hires_base64: "asset://h.jpg" }), eb, url)).toMatchObject({
      src: "asset://localhost/c/eb.jpg?v=eb",
      srcKey: "asset://localhost/c/eb.jpg?v=eb#h1",
      editedBase: true,
    });
    const cropped = { crop: { cx: 1, cy: 1, w: 1, h: 1, angleDeg: 0 } };
    expect(thumbnailEditOf(photo({ hires_base64: "asset://h.jpg" }), cropped, url)).toMatchObject({ src: "asset://h.jpg", srcKey: "asset://h.jpg" });
    expect(thumbnailEditOf(photo({ base64: "data:image/jpeg;base64,AAAA" }), cropped, url)).toMatchObject({ srcKey: "/f/a.jpg#preview" });
    expect(thumbnailEditOf(photo({ base64: null }), cropped, url)).toBeNull();
    expect(thumbnailEditOf(photo({ exif: undefined }), cropped, url)).toBeNull();
  });

  it("sizes the photo by the photo-size rule: the metadata, a DNG's fallback, else the picture's own (0 × 0 here)", () => {
    const s = { crop: { cx: 1, cy: 1, w: 1, h: 1, angleDeg: 0 } };
    const size = (p: ThumbPhoto) => {
      const e = thumbnailEditOf(p, s, url)!;
      return [e.imageW, e.imageH];
    };
    expect(size(photo())).toEqual([4000, 3000]);
    expect(size(photo({ path: "/f/b.DNG", exif: { image_width: 0, image_height: 0, source_crop: null } }))).toEqual([5280, 3956]);
    expect(size(photo({ path: "/f/c.png", exif: null }))).toEqual([0, 0]);
  });

  it("the signature: canonical, blind to texts and ids, changed by whatever changes the look", () => {
    const base: PhotoEditState = { blockMarker: ring(3), adjustments: tone({ exposure: 1 }) };
    const sig = (s: PhotoEditState, p = photo()) => thumbnailSignature(thumbnailEditOf(p, s, url)!);
    const withText = { ...base, blockMarker: { ...ring(3), id: "block-2", texts: [{ content: "x" } as never] } };
    expect(sig(withText)).toBe(sig(base));
    const reordered = { adjustments: { ...tone({ exposure: 1 }) }, blockMarker: { ...ring(3), outside: { effect: "blur" as const, opacity: 0.4, color: "#000000" } } };
    expect(sig(reordered)).toBe(sig(base));
    for (const changed of [
      { ...base, adjustments: tone({ exposure: 1.1 }) },
      { ...base, blockMarker: { ...ring(3), outside: { color: "#000000", opacity: 0.4, effect: "bw" as const } } },
      { ...base, blockMarker: { ...ring(3), outside: { color: "#000000", opacity: 0.4, effect: "blur" as const, blurAmount: 30 } } },
      { ...base, crop: { cx: 1, cy: 1, w: 1, h: 1, angleDeg: 0 } },
    ]) expect(sig(changed)).not.toBe(sig(base));
    expect(sig(base, photo({ hires_base64: "asset://full.jpg" }))).not.toBe(sig(base));
  });

  it("canonical JSON sorts keys at every depth and leaves undefined out", () => {
    expect(canonicalJson({ b: 1, a: { d: undefined, c: [2, { z: 1, y: null }] } })).toBe('{"a":{"c":[2,{"y":null,"z":1}]},"b":1}');
  });
});
