import { describe, expect, it } from "vitest";
import type { ExifData } from "../../domain/exif";
import { fitRect, photoPixelSize, toPhotoPixels } from "./geometry";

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
