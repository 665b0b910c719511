import { describe, expect, it } from "vitest";
import { apply, thumbLayout, type LayoutInput } from "./geometry";

const input = (over: Partial<LayoutInput> = {}): LayoutInput => ({
  natural: { width: 1000, height: 750 },
  imageW: 4000,
  imageH: 3000,
  sourceCrop: null,
  crop: null,
  box: { w: 116, h: 77 },
  ...over,
});

const close = (p: { x: number; y: number }, x: number, y: number) => {
  expect(p.x).toBeCloseTo(x, 6);
  expect(p.y).toBeCloseTo(y, 6);
};

describe("thumbnail layout", () => {
  it("without a crop: the whole plane covers the box; the raster is 2 × k of the picture", () => {
    const l = thumbLayout(input());
    expect([l.planeW, l.planeH, l.outW, l.outH]).toEqual([4000, 3000, 116, 87]);
    expect(l.k).toBeCloseTo(0.029, 9);
    // min(1, 2 × 0.029 × 4) of 1000 × 750.
    expect([l.rasterW, l.rasterH]).toEqual([232, 174]);
    close(apply(l.rasterToOutput, 0, 0), 0, 0.0);
    close(apply(l.rasterToOutput, 232, 174), 116, 87);
  });

  it("a picture smaller than the photo's size is scaled up to the plane; the plane height follows the picture", () => {
    const l = thumbLayout(input({ natural: { width: 800, height: 500 }, imageW: 4000, imageH: 3000 }));
    expect([l.planeW, l.planeH, l.pictureScale]).toEqual([4000, 2500, 5]);
    // The raster never grows beyond the picture.
    const big = thumbLayout(input({ natural: { width: 100, height: 75 }, box: { w: 400, h: 300 } }));
    expect([big.rasterW, big.rasterH]).toEqual([100, 75]);
  });

  it("a rotated crop: output at the crop's aspect, its centre in the middle, its corners on the output's", () => {
    const crop = { cx: 2000, cy: 1500, w: 1000, h: 1000, angleDeg: 30 };
    const l = thumbLayout(input({ crop }));
    expect([l.outW, l.outH]).toEqual([116, 116]);
    close(apply(l.planeToOutput, 2000, 1500), 58, 58);
    const r = (30 * Math.PI) / 180;
    // The crop's top-left corner, rotated with the crop about its centre.
    const cx = 2000 + -500 * Math.cos(r) - -500 * Math.sin(r);
    const cy = 1500 + -500 * Math.sin(r) + -500 * Math.cos(r);
    close(apply(l.planeToOutput, cx, cy), 0, 0);
  });

  it("a source crop: the plane is the original frame and the picture sits where it was cut; the frame is the source crop", () => {
    const sourceCrop = { cx: 3000, cy: 2000, w: 2000, h: 1000, angle_deg: 90, orig_w: 6000, orig_h: 4000 };
    const l = thumbLayout(input({ natural: { width: 400, height: 200 }, imageW: 2000, imageH: 1000, sourceCrop, box: { w: 100, h: 100 } }));
    expect([l.planeW, l.planeH, l.pictureScale]).toEqual([6000, 4000, 5]);
    // The picture's centre lands on the source crop's centre, and then the output's centre.
    close(apply(l.pictureToPlane, 200, 100), 3000, 2000);
    expect([l.outW, l.outH]).toEqual([200, 100]);
    close(apply(l.rasterToOutput, 0, 0), 0, 0);
  });
});
