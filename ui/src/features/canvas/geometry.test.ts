import { describe, expect, it } from "vitest";
import type { ExifData } from "../../domain/exif";
import { canvasFrame, fitRect, photoPixelSize, toPhotoPixels, type CanvasFrameInputs } from "./geometry";

describe("canvas geometry", () => {
  it("fits the photo inside the box, centred, keeping its aspect", () => {
    expect(fitRect({ width: 1000, height: 500 }, { width: 4000, height: 3000 })).toEqual({
      left: 500 - 333.3333333333333, top: 0, width: 666.6666666666666, height: 500,
    });
    expect(fitRect({ width: 400, height: 800 }, { width: 300, height: 200 }, 10)).toMatchObject({ left: 10, width: 380 });
    expect(fitRect({ width: 0, height: 800 }, { width: 300, height: 200 })).toBeNull();
  });

  it("maps a pointer to full-size pixels: the EXIF size when known, so a small DNG preview maps to the photo", () => {
    const shown = fitRect({ width: 800, height: 600 }, { width: 160, height: 120 })!;
    const exif = { image_width: 8000, image_height: 6000 } as ExifData;
    const photo = photoPixelSize(exif, { width: 160, height: 120 })!;
    expect(toPhotoPixels(400, 300, shown, photo)).toEqual({ x: 4000, y: 3000 });
    expect(toPhotoPixels(0, 0, shown, photo)).toEqual({ x: 0, y: 0 });
    // Without EXIF the image's own size is the photo.
    expect(photoPixelSize(null, { width: 160, height: 120 })).toEqual({ width: 160, height: 120 });
    expect(photoPixelSize({ image_width: 0, image_height: 0 } as ExifData, null)).toBeNull();
  });
});

describe("the canvas's frame", () => {
  const photo = { width: 1600, height: 1200 };
  const own = { cx: 800, cy: 600, w: 400, h: 300, angleDeg: 5 };
  // An earlier export: its picture (600 × 400) was cut from the 1600 × 1200 photo.
  const source = { cx: 900, cy: 700, w: 600, h: 400, angle_deg: -10, orig_w: 1600, orig_h: 1200 };
  const cut = { cx: 900, cy: 700, w: 600, h: 400, angleDeg: -10 };
  const natural = { width: 600, height: 400 };
  const base: CanvasFrameInputs = { photo, natural, crop: null, sourceCrop: null, cropping: false };
  const placed = { cut, width: 600, height: 400 };

  it.each([
    ["a whole picture shows whole, at its own aspect", {}, { crop: null, picture: null, aspect: natural }],
    ["its crop shows upright", { crop: own }, { crop: own, picture: null, aspect: { width: 400, height: 300 } }],
    ["in crop mode the whole photo", { crop: own, cropping: true }, { crop: null, picture: null, aspect: natural }],
    ["a cut picture shows as its cut, upright", { sourceCrop: source }, { crop: cut, picture: placed, aspect: { width: 600, height: 400 } }],
    ["a cut picture with a crop of its own shows that crop", { sourceCrop: source, crop: own }, { crop: own, picture: placed, aspect: { width: 400, height: 300 } }],
    ["a cut picture in crop mode: the original frame, the picture in its place", { sourceCrop: source, crop: own, cropping: true }, { crop: null, picture: placed, aspect: photo }],
    ["an unusable recorded cut is ignored", { sourceCrop: { ...source, w: 0 } }, { crop: null, picture: null, aspect: natural }],
    ["an unusable crop falls back to the cut", { sourceCrop: source, crop: { ...own, h: Number.NaN } }, { crop: cut, picture: placed, aspect: { width: 600, height: 400 } }],
    ["nothing before the photo's size is known", { photo: null, natural: null, sourceCrop: source, crop: own }, { crop: null, picture: null, aspect: null }],
  ] as const)("%s", (_name, change, want) => {
    expect(canvasFrame({ ...base, ...change })).toEqual(want);
  });
});
