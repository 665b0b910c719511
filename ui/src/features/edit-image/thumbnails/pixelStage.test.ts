import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPixelStage } from "./pixelStage";
import type { PixelReply, PixelRequest } from "./pixelWorker";
import { DECODE_FAILED } from "./render";

// A worker that answers as the pixel worker does: a picture's size on "open"
// (an empty file fails to decode), a bitmap of the asked size on "scale".
class FakeWorker {
  static last: FakeWorker | null = null;
  onmessage: ((e: { data: PixelReply }) => void) | null = null;
  onerror: ((e: { message: string }) => void) | null = null;
  kept = new Set<number>();
  dropped: number[] = [];
  constructor() {
    FakeWorker.last = this;
  }
  postMessage(m: PixelRequest) {
    if ("drop" in m) {
      this.kept.delete(m.drop);
      this.dropped.push(m.drop);
      return;
    }
    const answer = (r: Omit<PixelReply, "id">) => setTimeout(() => this.onmessage?.({ data: { id: m.id, ...r } }), 0);
    if ("open" in m) {
      if (m.open.size === 0) return answer({ error: "The source image could not be decoded." });
      this.kept.add(m.id);
      return answer({ size: { width: 4000, height: 3000 } });
    }
    if ("scale" in m) {
      if (!this.kept.has(m.scale.picture)) return answer({ error: "picture not kept" });
      return answer({ bitmap: { width: m.scale.w, height: m.scale.h, close() {} } as unknown as ImageBitmap });
    }
  }
  terminate() {}
}

// The page's own decoder, for the fallback: an image whose decode fails for "bad" sources.
class FakeImage {
  src = "";
  crossOrigin = "";
  decoding = "";
  naturalWidth = 640;
  naturalHeight = 480;
  decode() {
    return this.src.includes("bad") ? Promise.reject(new Error("EncodingError")) : Promise.resolve();
  }
}

const files: Record<string, Blob> = {
  "asset://a.jpg": new Blob(["jpeg bytes"]),
  "asset://empty.jpg": new Blob([]),
};

describe("pixel stage decoding", () => {
  beforeEach(() => {
    FakeWorker.last = null;
    vi.stubGlobal("Worker", FakeWorker);
    vi.stubGlobal("Image", FakeImage);
  });
  afterEach(() => vi.unstubAllGlobals());

  const stage = () =>
    createPixelStage(
      () => undefined,
      async (url) => {
        const f = files[url];
        if (!f) throw new Error("404");
        return f;
      },
    );

  it("decodes in the worker: the natural size, a raster of the asked size, the picture let go on release", async () => {
    const s = stage();
    const d = await s.decode("asset://a.jpg");
    expect([d.width, d.height]).toEqual([4000, 3000]);
    const raster = (await d.scaled(232, 174)) as ImageBitmap;
    expect([raster.width, raster.height]).toEqual([232, 174]);
    d.release();
    expect(FakeWorker.last!.kept.size).toBe(0);
    expect(FakeWorker.last!.dropped).toHaveLength(1);
  });

  it("a file the worker cannot decode is tried in the page; a failure there is the usual decode failure", async () => {
    const s = stage();
    const d = await s.decode("asset://empty.jpg");
    // The page's image decoded it (its natural size, not the worker's).
    expect([d.width, d.height]).toEqual([640, 480]);
    await expect(s.decode("data:image/jpeg;base64,bad")).rejects.toThrow(DECODE_FAILED);
    await expect(s.decode("asset://missing.jpg")).rejects.toThrow(DECODE_FAILED);
  });

  it("a worker lost after decoding: its raster fails at once instead of waiting forever", async () => {
    const s = stage();
    const d = await s.decode("asset://a.jpg");
    FakeWorker.last!.onerror?.({ message: "worker crashed" });
    await expect(d.scaled(10, 10)).rejects.toThrow("pixel worker lost");
    // Later pictures are decoded in the page.
    const again = await s.decode("asset://a.jpg");
    expect([again.width, again.height]).toEqual([640, 480]);
  });

  it("without a worker everything is decoded in the page", async () => {
    vi.stubGlobal("Worker", undefined);
    const d = await stage().decode("asset://a.jpg");
    expect([d.width, d.height]).toEqual([640, 480]);
  });
});
