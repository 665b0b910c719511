import { beforeAll, describe, expect, it, vi } from "vitest";
import type { ThumbEdit } from "./edit";
import type { PixelJob } from "./pixels";
import { createThumbnailRenderer, ENCODE_FAILED, NO_2D_CONTEXT, NO_PIXELS, RASTER_CACHE_LIMIT, type RendererPorts } from "./render";

// jsdom has no canvas: a recording stand-in is enough to follow the steps.
class FakeImageData {
  constructor(public data: Uint8ClampedArray, public width: number, public height: number) {}
}
beforeAll(() => {
  vi.stubGlobal("ImageData", FakeImageData);
});

function fakeCanvas(w: number, h: number, opts: { noContext?: boolean; noBlob?: boolean } = {}) {
  const noop = () => undefined;
  const ctx = {
    fillRect: noop, drawImage: noop, setTransform: noop, putImageData: noop, save: noop, restore: noop, beginPath: noop,
    moveTo: noop, lineTo: noop, quadraticCurveTo: noop, closePath: noop, fill: noop, stroke: noop,
    getImageData: (_x: number, _y: number, gw: number, gh: number) => ({ data: new Uint8ClampedArray(gw * gh * 4) }),
  };
  return {
    width: w,
    height: h,
    getContext: () => (opts.noContext ? null : ctx),
    convertToBlob: async () => (opts.noBlob ? null : new Blob(["jpeg"], { type: "image/jpeg" })),
  };
}

const edit = (over: Partial<ThumbEdit> = {}): ThumbEdit => ({
  path: "/f/a.jpg",
  src: "asset://a.jpg",
  srcKey: "asset://a.jpg",
  editedBase: false,
  imageW: 4000,
  imageH: 3000,
  sourceCrop: null,
  crop: null,
  adjustments: null,
  boundary: null,
  ...over,
});

function setup(natural = { w: 1000, h: 750 }, canvasOpts: { noContext?: boolean; noBlob?: boolean } = {}) {
  const decoded: string[] = [];
  const jobs: PixelJob[] = [];
  const ports: RendererPorts = {
    canvas: (w, h) => fakeCanvas(w, h, canvasOpts) as unknown as OffscreenCanvas,
    decode: async (src) => {
      decoded.push(src);
      return {
        width: natural.w,
        height: natural.h,
        scaled: async (w: number, h: number) => fakeCanvas(w, h) as unknown as OffscreenCanvas,
        release: () => undefined,
      };
    },
    pixels: async (job) => {
      jobs.push(job);
      return { picture: job.picture, outside: job.effects ? new Uint8ClampedArray(job.picture) : null };
    },
  };
  return { r: createThumbnailRenderer(ports), decoded, jobs };
}

describe("thumbnail renderer", () => {
  it.each([
    ["a picture without pixels", () => setup({ w: 0, h: 0 }), NO_PIXELS],
    ["no 2-D context", () => setup(undefined, { noContext: true }), NO_2D_CONTEXT],
    ["an encoder that gives nothing", () => setup(undefined, { noBlob: true }), ENCODE_FAILED],
  ])("%s fails with its message", async (_name, make, message) => {
    await expect(make().r.render(edit(), { w: 116, h: 77 })).rejects.toThrow(message);
  });

  it("decodes a picture once for its size and raster; the raster cache keeps the 8 last used", async () => {
    const t = setup();
    const box = { w: 116, h: 77 };
    await t.r.render(edit(), box);
    await t.r.render(edit({ adjustments: null, crop: { cx: 2000, cy: 1500, w: 800, h: 800, angleDeg: 3 } }), { w: 77, h: 77 });
    // Same raster size (k × picture scale the same for the same box and frame): no decode.
    await t.r.render(edit(), box);
    expect(t.decoded).toEqual(["asset://a.jpg", "asset://a.jpg"]);
    t.decoded.length = 0;
    const others = Array.from({ length: RASTER_CACHE_LIMIT }, (_, i) => edit({ src: `asset://o${i}.jpg`, srcKey: `asset://o${i}.jpg` }));
    await t.r.render(others[0]!, box);
    await t.r.render(edit(), box); // touched: now the most recently used
    for (const o of others.slice(1)) await t.r.render(o, box);
    t.decoded.length = 0;
    await t.r.render(edit(), box);
    await t.r.render(others[0]!, box);
    expect(t.decoded).toEqual(["asset://o0.jpg"]);
  });

  it("asks the pixel stage only for tone or outside effects; the blur sigma is blurAmount × k × plane scale", async () => {
    const t = setup({ w: 2000, h: 1500 });
    await t.r.render(edit(), { w: 116, h: 77 });
    expect(t.jobs).toEqual([]);
    const boundary = {
      points: [{ x: 0, y: 0 }, { x: 100, y: 0 }, { x: 100, y: 100 }],
      stroke: { color: "#FFFFFF", width: 3 },
      fill: { color: "#FFFFFF", opacity: 0.2 },
      outside: { color: "#000000", opacity: 0.4, blur: true, bw: false, blurAmount: 24 },
    };
    await t.r.render(edit({ imageW: 0, imageH: 0, boundary }), { w: 200, h: 150 });
    // The picture's own size: plane 2000 wide, k = 0.1, plane scale 1.
    expect(t.jobs[0]).toMatchObject({ width: 200, height: 150, tone: null, effects: { bw: false } });
    expect(t.jobs[0]!.effects!.blurSigma).toBeCloseTo(2.4, 12);
    const tone = { version: 1, enabled: true, exposure: 1, contrast: 0, highlights: 0, shadows: 0, temperature: 0, tint: 0, saturation: 0, vibrance: 0 };
    await t.r.render(edit({ adjustments: tone }), { w: 116, h: 77 });
    expect(t.jobs[1]).toMatchObject({ tone, effects: null });
  });
});
