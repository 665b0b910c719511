// Draws one edited thumbnail: the picture decoded (its size remembered), cut
// down once into an intermediate raster kept for the next box of the same
// size, placed by the crop, toned, the boundary's outside effects and
// colours laid over, and encoded as a JPEG.
import { boundaryCommands, tracePath } from "../../preview";
import type { Box, ThumbBoundary, ThumbEdit } from "./edit";
import { thumbLayout, type Matrix, type ThumbLayout } from "./geometry";
import type { PixelJob, PixelResult } from "./pixels";

export const RASTER_CACHE_LIMIT = 8;
export const THUMB_JPEG_QUALITY = 0.9;

export const NO_PIXELS = "thumbnail source has no pixels";
export const DECODE_FAILED = "thumbnail source failed to decode";
export const ENCODE_FAILED = "thumbnail encode failed";
export const NO_2D_CONTEXT = "no 2d context";

type AnyCanvas = OffscreenCanvas | HTMLCanvasElement;
type Ctx = OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D;

export interface RendererPorts {
  /** The pixel stage (tone and outside effects), in a worker where there is one. */
  pixels(job: PixelJob): Promise<PixelResult>;
  /** A canvas of this size (an OffscreenCanvas where the browser has a 2-D one). */
  canvas?: MakeCanvas;
  fetch?(url: string): Promise<Blob>;
  /** Decodes a picture (by default in the page: `decodeInPage`). */
  decode?(src: string): Promise<Decoded>;
  /** Told how long each step took (decode, raster, draw, pixels, boundary, encode). */
  trace?(step: string, ms: number): void;
}

export interface ThumbnailRenderer {
  render(edit: ThumbEdit, box: Box): Promise<Blob>;
}

let offscreen2d: boolean | null = null;

/** An OffscreenCanvas when it has a 2-D context here, else a page canvas. */
export function makeCanvas(w: number, h: number): AnyCanvas {
  if (offscreen2d === null) {
    try {
      offscreen2d = typeof OffscreenCanvas === "function" && new OffscreenCanvas(1, 1).getContext("2d") !== null;
    } catch {
      offscreen2d = false;
    }
  }
  if (offscreen2d) return new OffscreenCanvas(w, h);
  const c = document.createElement("canvas");
  c.width = w;
  c.height = h;
  return c;
}

function context2d(c: AnyCanvas): Ctx {
  const g = c.getContext("2d") as Ctx | null;
  if (!g) throw new Error(NO_2D_CONTEXT);
  return g;
}

async function encodeJpeg(c: AnyCanvas): Promise<Blob> {
  const blob =
    "convertToBlob" in c
      ? await c.convertToBlob({ type: "image/jpeg", quality: THUMB_JPEG_QUALITY }).catch(() => null)
      : await new Promise<Blob | null>((res) => c.toBlob(res, "image/jpeg", THUMB_JPEG_QUALITY));
  if (!blob || blob.size === 0) throw new Error(ENCODE_FAILED);
  return blob;
}

export async function fetchBlob(url: string): Promise<Blob> {
  const resp = await fetch(url);
  if (!resp.ok) throw new Error(`${resp.status} ${resp.statusText}`.trim());
  return resp.blob();
}

/** A decoded picture: its natural size, its copy cut down for a raster, and how to let it go. */
export interface Decoded {
  width: number;
  height: number;
  /** The picture drawn at w × h with high-quality smoothing. */
  scaled(w: number, h: number): Promise<Raster>;
  release(): void;
}

/** An intermediate raster: a canvas, or a bitmap made off the page. */
export type Raster = AnyCanvas | ImageBitmap;

function drawScaled(image: CanvasImageSource, w: number, h: number, canvas: MakeCanvas): AnyCanvas {
  const raster = canvas(w, h);
  const g = context2d(raster);
  g.imageSmoothingEnabled = true;
  g.imageSmoothingQuality = "high";
  g.drawImage(image, 0, 0, w, h);
  return raster;
}

/**
 * Decodes a picture in the page: a data URL as it is, any other URL fetched
 * first; loaded anonymously so the canvas stays readable.
 */
export async function decodeInPage(
  src: string,
  fetchPort: (url: string) => Promise<Blob> = fetchBlob,
  canvas: MakeCanvas = makeCanvas,
): Promise<Decoded> {
  let url = src;
  let objectUrl: string | null = null;
  try {
    if (!src.startsWith("data:")) {
      objectUrl = URL.createObjectURL(await fetchPort(src));
      url = objectUrl;
    }
    const image = new Image();
    image.crossOrigin = "anonymous";
    image.decoding = "async";
    image.src = url;
    await image.decode();
    const held = objectUrl;
    objectUrl = null;
    return {
      width: image.naturalWidth,
      height: image.naturalHeight,
      scaled: async (w, h) => drawScaled(image, w, h, canvas),
      release: () => held && URL.revokeObjectURL(held),
    };
  } catch (e) {
    throw new Error(DECODE_FAILED, { cause: e });
  } finally {
    if (objectUrl) URL.revokeObjectURL(objectUrl);
  }
}

function setTransform(g: Ctx, m: Matrix) {
  g.setTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

/** The boundary's outline on the output, in plane units scaled from photo pixels. */
function traceBoundary(g: Ctx, b: ThumbBoundary, l: ThumbLayout, imageW: number, imageH: number) {
  setTransform(g, l.planeToOutput);
  g.beginPath();
  tracePath(g, boundaryCommands(b.points, l.planeW / imageW, l.planeH / imageH));
}

/** Lays `layer` (output-sized) over the output everywhere but inside the boundary. */
function layOutside(out: Ctx, layer: AnyCanvas, b: ThumbBoundary, l: ThumbLayout, imageW: number, imageH: number, alpha = 1) {
  const g = context2d(layer);
  g.save();
  g.globalCompositeOperation = "destination-out";
  traceBoundary(g, b, l, imageW, imageH);
  g.fill();
  g.restore();
  out.save();
  out.setTransform(1, 0, 0, 1, 0, 0);
  out.globalAlpha = alpha;
  out.drawImage(layer, 0, 0);
  out.restore();
}

type MakeCanvas = (w: number, h: number) => AnyCanvas;

function drawBoundary(out: Ctx, canvas: MakeCanvas, b: ThumbBoundary, l: ThumbLayout, imageW: number, imageH: number, outside: Uint8ClampedArray | null) {
  if (outside) {
    const layer = canvas(l.outW, l.outH);
    context2d(layer).putImageData(new ImageData(outside as Uint8ClampedArray<ArrayBuffer>, l.outW, l.outH), 0, 0);
    layOutside(out, layer, b, l, imageW, imageH);
  }
  if (b.outside.opacity > 0) {
    const layer = canvas(l.outW, l.outH);
    const g = context2d(layer);
    g.fillStyle = b.outside.color;
    g.fillRect(0, 0, l.outW, l.outH);
    layOutside(out, layer, b, l, imageW, imageH, Math.min(1, b.outside.opacity));
  }
  out.save();
  traceBoundary(out, b, l, imageW, imageH);
  if (b.fill.opacity > 0) {
    out.globalAlpha = Math.min(1, b.fill.opacity);
    out.fillStyle = b.fill.color;
    out.fill();
    out.globalAlpha = 1;
  }
  if (b.stroke.width > 0) {
    out.lineWidth = (b.stroke.width * l.planeW) / 800;
    out.lineJoin = "round";
    out.lineCap = "round";
    out.strokeStyle = b.stroke.color;
    out.stroke();
  }
  out.restore();
}

export function createThumbnailRenderer(ports: RendererPorts): ThumbnailRenderer {
  const canvas = ports.canvas ?? makeCanvas;
  const fetchPort = ports.fetch ?? fetchBlob;
  const decodePort = ports.decode ?? ((src: string) => decodeInPage(src, fetchPort, canvas));
  const naturalSizes = new Map<string, { width: number; height: number }>();
  // Least recently used first.
  const rasters = new Map<string, Raster>();

  function cachedRaster(key: string): Raster | undefined {
    const r = rasters.get(key);
    if (r) {
      rasters.delete(key);
      rasters.set(key, r);
    }
    return r;
  }

  function keepRaster(key: string, r: Raster) {
    rasters.set(key, r);
    while (rasters.size > RASTER_CACHE_LIMIT) {
      const [oldKey, old] = rasters.entries().next().value!;
      rasters.delete(oldKey);
      // A bitmap's pixels are let go at once, not when it is collected.
      if ("close" in old) old.close();
    }
  }

  async function render(edit: ThumbEdit, box: Box): Promise<Blob> {
    let decoded: Decoded | null = null;
    let t = performance.now();
    const lap = (step: string) => {
      if (!ports.trace) return;
      const now = performance.now();
      ports.trace(step, now - t);
      t = now;
    };
    try {
      let natural = naturalSizes.get(edit.srcKey);
      if (!natural) {
        decoded = await decodePort(edit.src);
        natural = { width: decoded.width, height: decoded.height };
        if (!(natural.width >= 1 && natural.height >= 1)) throw new Error(NO_PIXELS);
        naturalSizes.set(edit.srcKey, natural);
        lap("decode");
      }
      const l = thumbLayout({ natural, imageW: edit.imageW, imageH: edit.imageH, sourceCrop: edit.sourceCrop, crop: edit.crop, box });
      const rasterKey = `${l.rasterW}x${l.rasterH}|${edit.srcKey}`;
      let raster = cachedRaster(rasterKey);
      if (!raster) {
        if (!decoded) {
          decoded = await decodePort(edit.src);
          lap("decode");
        }
        raster = await decoded.scaled(l.rasterW, l.rasterH);
        keepRaster(rasterKey, raster);
        lap("raster");
      }
      decoded?.release();
      decoded = null;

      const out = canvas(l.outW, l.outH);
      const g = context2d(out);
      g.fillStyle = "#000";
      g.fillRect(0, 0, l.outW, l.outH);
      g.imageSmoothingEnabled = true;
      g.imageSmoothingQuality = "high";
      setTransform(g, l.rasterToOutput);
      g.drawImage(raster, 0, 0);
      g.setTransform(1, 0, 0, 1, 0, 0);
      lap("draw");

      const b = edit.boundary;
      const imageW = edit.imageW > 0 ? edit.imageW : natural.width;
      const imageH = edit.imageH > 0 ? edit.imageH : natural.height;
      const effects =
        b && (b.outside.blur || b.outside.bw)
          ? { blurSigma: b.outside.blur ? b.outside.blurAmount * l.k * (l.planeW / imageW) : 0, bw: b.outside.bw }
          : null;
      let outside: Uint8ClampedArray | null = null;
      if (edit.adjustments || effects) {
        const picture = g.getImageData(0, 0, l.outW, l.outH).data;
        const r = await ports.pixels({ width: l.outW, height: l.outH, picture, tone: edit.adjustments, effects });
        g.putImageData(new ImageData(r.picture as Uint8ClampedArray<ArrayBuffer>, l.outW, l.outH), 0, 0);
        outside = r.outside;
        lap("pixels");
      }
      if (b) {
        drawBoundary(g, canvas, b, l, imageW, imageH, outside);
        lap("boundary");
      }
      const blob = await encodeJpeg(out);
      lap("encode");
      return blob;
    } finally {
      decoded?.release();
    }
  }

  return { render };
}
