// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  dragMovement,
  imageDeltaFromScreen,
  imagePointFromScreen,
  labelScale,
  boundaryScale,
  onPinHit,
  pictureLayout,
  pictureMatrix,
  picturePlace,
  screenPointFromImage,
  type Matrix,
  type PhotoView,
} from ".";

const photo = { width: 4000, height: 3000 };
const whole: PhotoView = { photo, shown: { left: 100, top: 50, width: 1000, height: 750 }, crop: null };
// A 2000 × 1000 crop turned 30°, shown 800 × 400: 0.4 screen pixels per photo pixel.
const cropped: PhotoView = { photo, shown: { left: 20, top: 10, width: 800, height: 400 }, crop: { cx: 2100, cy: 1400, w: 2000, h: 1000, angleDeg: 30 } };

const close = (a: { x: number; y: number }, b: { x: number; y: number }) => {
  expect(a.x).toBeCloseTo(b.x, 9);
  expect(a.y).toBeCloseTo(b.y, 9);
};

describe("photo view maps", () => {
  it("maps the whole photo through its shown rectangle", () => {
    expect(imagePointFromScreen(whole, 100, 50)).toEqual({ x: 0, y: 0 });
    expect(imagePointFromScreen(whole, 600, 425)).toEqual({ x: 2000, y: 1500 });
    expect(imageDeltaFromScreen(whole, 10, -4)).toEqual({ x: 40, y: -16 });
    expect(labelScale(whole)).toBe(1);
    expect(boundaryScale(whole)).toBe(1.25);
  });

  it("shows a crop upright: its centre in the middle, its top edge along the screen's top", () => {
    close(imagePointFromScreen(cropped, 420, 210), { x: 2100, y: 1400 });
    // One screen pixel to the right is 2.5 photo pixels along the crop's turned x axis.
    const a = Math.PI / 6;
    close(imageDeltaFromScreen(cropped, 1, 0), { x: 2.5 * Math.cos(a), y: 2.5 * Math.sin(a) });
    close(imageDeltaFromScreen(cropped, 0, 1), { x: -2.5 * Math.sin(a), y: 2.5 * Math.cos(a) });
    // Labels scale with the whole photo's width at the display scale.
    expect(labelScale(cropped)).toBeCloseTo(1.6, 12);
  });

  it("goes back and forth between screen and photo, and the picture's matrix agrees", () => {
    for (const view of [whole, cropped, { ...cropped, crop: { ...cropped.crop!, angleDeg: -90 } }]) {
      const [a, b, c, d, e, f] = pictureMatrix(view);
      for (const p of [{ x: 0, y: 0 }, { x: 1234.5, y: 987.25 }, { x: 3999, y: 2999 }]) {
        const s = screenPointFromImage(view, p);
        close(imagePointFromScreen(view, s.x, s.y), p);
        close({ x: a * p.x + c * p.y + e, y: b * p.x + d * p.y + f }, s);
      }
    }
  });
});

describe("a picture cut from a larger photo", () => {
  // An earlier export of a 1600 × 1200 photo: a 600 × 400 cut about (900, 700) turned 10°.
  const frame = { width: 1600, height: 1200 };
  const cut = { cx: 900, cy: 700, w: 600, h: 400, angleDeg: 10 };
  const apply = ([a, b, c, d, e, f]: Matrix, p: { x: number; y: number }) => ({ x: a * p.x + c * p.y + e, y: b * p.x + d * p.y + f });
  // Where a point of the cut (its own pixels, origin top left) lies in the original frame.
  const inFrame = (u: number, v: number) => {
    const a = (cut.angleDeg * Math.PI) / 180;
    const du = u - cut.w / 2, dv = v - cut.h / 2;
    return { x: cut.cx + Math.cos(a) * du - Math.sin(a) * dv, y: cut.cy + Math.sin(a) * du + Math.cos(a) * dv };
  };
  const place = picturePlace(cut, { width: 1200, height: 800 });
  const views: [string, PhotoView][] = [
    ["the whole frame (crop mode)", { photo: frame, shown: { left: 0, top: 0, width: 800, height: 600 }, crop: null, picture: place }],
    ["shown as its cut", { photo: frame, shown: { left: 5, top: 7, width: 900, height: 600 }, crop: cut, picture: place }],
    [
      "a crop of its own inside the cut",
      { photo: frame, shown: { left: 0, top: 0, width: 500, height: 500 }, crop: { cx: 880, cy: 690, w: 200, h: 200, angleDeg: -5 }, picture: place },
    ],
  ];

  it.each(views)("puts every pixel of the picture where its place in the frame shows: %s", (_name, view) => {
    const { width, height, matrix } = pictureLayout(view);
    // Laid out at the cut's size: one unit per photo pixel.
    expect([width, height]).toEqual([600, 400]);
    for (const [u, v] of [[0, 0], [600, 0], [0, 400], [600, 400], [123.5, 321]] as const) {
      close(apply(matrix, { x: u, y: v }), screenPointFromImage(view, inFrame(u, v)));
    }
  });

  it("shown as its cut, the picture fills the shown rectangle upright", () => {
    const view = views[1]![1];
    const { matrix } = pictureLayout(view);
    close(apply(matrix, { x: 0, y: 0 }), { x: 5, y: 7 });
    close(apply(matrix, { x: 600, y: 400 }), { x: 905, y: 607 });
    expect(matrix[1]).toBeCloseTo(0, 12);
    expect(matrix[2]).toBeCloseTo(0, 12);
  });

  it("keeps the picture's own aspect, scaled by the cut's width over its own; its size unknown, the cut's", () => {
    expect(picturePlace(cut, { width: 1200, height: 801 })).toEqual({ cut, width: 600, height: 400.5 });
    expect(picturePlace(cut, null)).toEqual({ cut, width: 600, height: 400 });
    expect(picturePlace(cut, { width: 0, height: 0 })).toEqual({ cut, width: 600, height: 400 });
  });

  it("a whole picture is laid out at the photo's size through the view's matrix", () => {
    expect(pictureLayout(whole)).toEqual({ width: 4000, height: 3000, matrix: pictureMatrix(whole) });
    expect(pictureLayout({ ...cropped, picture: null })).toEqual({ width: 4000, height: 3000, matrix: pictureMatrix(cropped) });
  });
});

describe("dragMovement", () => {
  it.each([
    ["2 px is still a click", 2, 0, false, false, { started: false, dx: 0, dy: 0 }],
    ["2.1 px across and down is a click too", 1.5, 1.5, false, false, { started: false, dx: 0, dy: 0 }],
    ["3 px starts the drag with the whole movement", 3, 0, false, false, { started: true, dx: 3, dy: 0 }],
    ["a started drag follows even back under 3 px", 1, -1, false, true, { started: true, dx: 1, dy: -1 }],
    ["Shift keeps the larger component", 10, -4, true, false, { started: true, dx: 10, dy: 0 }],
    ["Shift keeps the vertical one when larger", -3, 8, true, false, { started: true, dx: 0, dy: 8 }],
  ] as const)("%s", (_name, dx, dy, shift, before, want) => {
    expect(dragMovement(dx, dy, shift, before)).toEqual(want);
  });

  it("a 10-pixel drag moves a label by 10 × photo width / displayed width", () => {
    const m = dragMovement(10, 0, false, false);
    expect(imageDeltaFromScreen(whole, m.dx, m.dy)).toEqual({ x: (10 * 4000) / 1000, y: 0 });
  });

  it("grabs the house pin within 12 screen pixels of the anchor", () => {
    expect(onPinHit({ x: 112, y: 50 }, { x: 100, y: 50 })).toBe(true);
    expect(onPinHit({ x: 109, y: 59 }, { x: 100, y: 50 })).toBe(false);
  });
});
