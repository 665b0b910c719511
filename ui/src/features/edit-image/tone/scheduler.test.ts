import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ToneAdjustments } from "../../../domain/photoEdit";
import type { ShownTonePreview } from "../../../state/tonePreview";
import { defaultAdjustments } from "./applyTone";
import { TONE_PREPARE_DELAY_MS, createTonePreviewScheduler, tonePreviewKey, type TonePreviewWish } from "./scheduler";

const adj = (values: Partial<ToneAdjustments>): ToneAdjustments => ({ ...defaultAdjustments(), ...values });

interface Src {
  src: string;
  width: number;
  height: number;
}

function harness(
  opts: { loadFails?: boolean; processFails?: boolean; slowProcess?: boolean; quick?: "fast" | "slow" } = {},
) {
  const quicks: string[] = [];
  const slowQuick: (() => void)[] = [];
  const shown: (ShownTonePreview | null)[] = [];
  const loads: string[] = [];
  const processed: string[] = [];
  const released: string[] = [];
  const discarded: string[] = [];
  const logs: unknown[][] = [];
  const pending: (() => void)[] = [];
  const scheduler = createTonePreviewScheduler<Src>({
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    load: async (src) => {
      loads.push(src);
      if (opts.loadFails) throw new Error("decode failed");
      return { src, width: 6000, height: 4000 };
    },
    process: (source, a) => {
      if (opts.processFails) return Promise.reject(new Error("no 2d context"));
      const url = `toned:${source.src}:${a.exposure}/${a.contrast}`;
      processed.push(url);
      if (!opts.slowProcess) return Promise.resolve(url);
      return new Promise((resolve) => pending.push(() => resolve(url)));
    },
    ...(opts.quick
      ? {
          quick: (source: Src, a: ToneAdjustments) => {
            const url = `quick:${source.src}:${a.exposure}/${a.contrast}`;
            quicks.push(url);
            if (opts.quick === "fast") return Promise.resolve(url);
            return new Promise<string>((resolve) => slowQuick.push(() => resolve(url)));
          },
        }
      : {}),
    release: (s) => released.push(s.src),
    discard: (url) => discarded.push(url),
    show: (p) => shown.push(p),
    log: (...a) => logs.push(a),
  });
  const wish = (path: string | null, adjustments: ToneAdjustments | null, extra: Partial<TonePreviewWish> = {}) =>
    scheduler.update({ path, adjustments, source: path && `asset://${path}`, before: false, ...extra });
  const last = () => shown[shown.length - 1] ?? null;
  return { scheduler, wish, shown, last, loads, processed, released, discarded, logs, pending, quicks, slowQuick };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("tone preview scheduling", () => {
  it("makes no preview without active adjustments or while before is held", async () => {
    const h = harness();
    const cases: [ToneAdjustments | null, boolean][] = [
      [null, false],
      [defaultAdjustments(), false],
      [adj({ exposure: 1, enabled: false }), false],
      [adj({ exposure: 1 }), true],
    ];
    for (const [a, before] of cases) {
      h.wish("a.jpg", a, { before });
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(h.loads).toEqual([]);
    expect(h.last()).toBeNull();
  });

  it("computes 30 ms after the last change and shows a cached result at once", async () => {
    const h = harness();
    for (const ev of [0.1, 0.2, 0.3]) {
      h.wish("a.jpg", adj({ exposure: ev }));
      await vi.advanceTimersByTimeAsync(20);
    }
    expect(h.processed).toEqual([]);
    await vi.advanceTimersByTimeAsync(10);
    expect(h.processed).toEqual(["toned:asset://a.jpg:0.3/0"]);
    expect(h.last()).toEqual({ path: "a.jpg", url: "toned:asset://a.jpg:0.3/0", sourceWidth: 6000, sourceHeight: 4000 });

    h.wish("a.jpg", adj({ exposure: 1 }));
    await vi.advanceTimersByTimeAsync(30);
    h.wish("a.jpg", adj({ exposure: 0.3 }));
    expect(h.last()?.url).toBe("toned:asset://a.jpg:0.3/0");
    await vi.advanceTimersByTimeAsync(100);
    expect(h.processed).toHaveLength(2);
    expect(h.loads).toEqual(["asset://a.jpg"]);
  });

  it("keys a data URL by its photo and the adjustments as JSON", () => {
    const a = adj({ tint: 5 });
    expect(tonePreviewKey("/p/a.jpg", "data:image/jpeg;base64,xyz", a)).toBe(`/p/a.jpg#preview:${JSON.stringify(a)}`);
    expect(tonePreviewKey("/p/a.jpg", "asset://x?v=eb", a)).toBe(`asset://x?v=eb:${JSON.stringify(a)}`);
  });

  it("clears the preview for another photo and shows that photo's cached result", async () => {
    const h = harness();
    h.wish("a.jpg", adj({ exposure: 1 }));
    await vi.advanceTimersByTimeAsync(30);
    h.wish("b.jpg", adj({ exposure: 2 }));
    expect(h.last()).toBeNull();
    await vi.advanceTimersByTimeAsync(30);
    expect(h.last()?.path).toBe("b.jpg");
    h.wish("a.jpg", adj({ exposure: 1 }));
    expect(h.shown.slice(-2)).toEqual([null, expect.objectContaining({ path: "a.jpg", url: "toned:asset://a.jpg:1/0" })]);
  });

  it("computes one at a time, caches a stale result without showing it, then the latest", async () => {
    const h = harness({ slowProcess: true });
    h.wish("a.jpg", adj({ exposure: 1 }));
    await vi.advanceTimersByTimeAsync(30);
    h.wish("a.jpg", adj({ exposure: 2 }));
    await vi.advanceTimersByTimeAsync(30);
    h.wish("a.jpg", adj({ exposure: 3 }));
    await vi.advanceTimersByTimeAsync(30);
    expect(h.processed).toEqual(["toned:asset://a.jpg:1/0"]);
    h.pending.shift()!();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.last()).toBeNull();
    expect(h.processed).toEqual(["toned:asset://a.jpg:1/0", "toned:asset://a.jpg:3/0"]);
    h.pending.shift()!();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.last()?.url).toBe("toned:asset://a.jpg:3/0");
    h.wish("a.jpg", adj({ exposure: 1 }));
    expect(h.last()?.url).toBe("toned:asset://a.jpg:1/0");
  });

  it("keeps 4 source pictures and drops the oldest result past 10", async () => {
    const h = harness();
    for (const p of ["1", "2", "3", "4", "5"]) {
      h.wish(p, adj({ exposure: 1 }));
      await vi.advanceTimersByTimeAsync(30);
    }
    expect(h.released).toEqual(["asset://1"]);
    for (let c = 1; c <= 7; c++) {
      h.wish("5", adj({ contrast: c }));
      await vi.advanceTimersByTimeAsync(30);
    }
    // 12 results made: the 11th was added to 10, the 12th dropped the first.
    const before = h.processed.length;
    h.wish("2", adj({ exposure: 1 }));
    await vi.advanceTimersByTimeAsync(30);
    h.wish("1", adj({ exposure: 1 }));
    await vi.advanceTimersByTimeAsync(30);
    expect(h.processed.length - before).toBe(1);
    expect(h.loads.filter((s) => s === "asset://1")).toHaveLength(2);
  });

  it("lets go of a dropped result's URL, the least recently used first, never while it is shown", async () => {
    const h = harness({ slowProcess: true });
    const step = async (c: number) => {
      h.wish("p", adj({ exposure: 1, contrast: c }));
      await vi.advanceTimersByTimeAsync(30);
    };
    await step(0);
    h.pending.shift()!();
    await vi.advanceTimersByTimeAsync(0);
    const first = "toned:asset://p:1/0";
    expect(h.last()?.url).toBe(first);
    // Changes each overtaken by the next: their results are kept unseen (eleven of them); the
    // eleventh drops the first, still shown, from the cache, but its URL is let go only when
    // the next result replaces it on the canvas.
    const url = (c: number) => `toned:asset://p:1/${c}`;
    await step(1);
    for (let c = 2; c <= 12; c++) {
      await step(c);
      h.pending.shift()!();
      await vi.advanceTimersByTimeAsync(0);
    }
    expect(h.last()?.url).toBe(first);
    expect(h.discarded).toEqual([]);
    h.pending.shift()!();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.last()?.url).toBe(url(12));
    expect(h.discarded).toEqual([url(1), first]);
    // A result shown again is the last to go: the next drop takes the oldest unused one.
    await step(2);
    expect(h.last()?.url).toBe(url(2));
    await step(13);
    h.pending.shift()!();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.discarded).toEqual([url(1), first, url(3)]);
    h.scheduler.dispose();
    expect(h.discarded).toHaveLength(14);
  });

  it("logs a failure, shows nothing and loads a failed source again next time", async () => {
    for (const opts of [{ loadFails: true }, { processFails: true }]) {
      const h = harness(opts);
      h.wish("a.jpg", adj({ exposure: 1 }));
      await vi.advanceTimersByTimeAsync(30);
      h.wish("a.jpg", adj({ exposure: 2 }));
      await vi.advanceTimersByTimeAsync(30);
      expect(h.logs.map((l) => l[0])).toEqual(["[Tone] Preview processing failed:", "[Tone] Preview processing failed:"]);
      expect(h.last()).toBeNull();
      expect(h.loads).toHaveLength(opts.loadFails ? 2 : 1);
    }
  });

  it("shows a first, smaller preview before the full one, which alone is cached", async () => {
    const h = harness({ quick: "fast" });
    h.wish("a.jpg", adj({ exposure: 1 }));
    await vi.advanceTimersByTimeAsync(30);
    const size = { sourceWidth: 6000, sourceHeight: 4000 };
    expect(h.shown.slice(1)).toEqual([
      { path: "a.jpg", url: "quick:asset://a.jpg:1/0", quick: true, ...size },
      { path: "a.jpg", url: "toned:asset://a.jpg:1/0", ...size },
    ]);
    h.wish("a.jpg", adj({ exposure: 2 }));
    await vi.advanceTimersByTimeAsync(30);
    h.wish("a.jpg", adj({ exposure: 1 }));
    expect(h.last()).toEqual({ path: "a.jpg", url: "toned:asset://a.jpg:1/0", ...size });
    expect(h.quicks).toEqual(["quick:asset://a.jpg:1/0", "quick:asset://a.jpg:2/0"]);
  });

  it("goes on to the newest change's first preview when a change comes during one", async () => {
    const h = harness({ quick: "slow" });
    h.wish("a.jpg", adj({ exposure: 1 }));
    await vi.advanceTimersByTimeAsync(30);
    h.wish("a.jpg", adj({ exposure: 2 }));
    await vi.advanceTimersByTimeAsync(30);
    h.slowQuick.shift()!();
    await vi.advanceTimersByTimeAsync(0);
    // The older change's first preview is not shown and its full one never made.
    expect(h.processed).toEqual([]);
    expect(h.quicks).toEqual(["quick:asset://a.jpg:1/0", "quick:asset://a.jpg:2/0"]);
    h.slowQuick.shift()!();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.shown.slice(1).map((p) => p?.url)).toEqual(["quick:asset://a.jpg:2/0", "toned:asset://a.jpg:2/0"]);
  });
});

describe("loading the picture ahead of a first change", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("loads the shown photo's picture once, a moment later, and the first change uses it", async () => {
    const h = harness();
    h.scheduler.prepare({ path: "a.jpg", source: "asset://a.jpg" });
    h.scheduler.prepare({ path: "b.jpg", source: "asset://b.jpg" });
    await vi.advanceTimersByTimeAsync(TONE_PREPARE_DELAY_MS - 1);
    expect(h.loads).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    // Only the photo still shown after the pause.
    expect(h.loads).toEqual(["asset://b.jpg"]);
    h.scheduler.prepare({ path: "b.jpg", source: "asset://b.jpg" });
    h.wish("b.jpg", adj({ exposure: 1 }));
    await vi.advanceTimersByTimeAsync(TONE_PREPARE_DELAY_MS);
    expect(h.loads).toEqual(["asset://b.jpg"]);
    expect(h.last()?.url).toBe("toned:asset://b.jpg:1/0");
    h.scheduler.prepare({ path: "c.jpg", source: "asset://c.jpg" });
    h.scheduler.prepare(null);
    await vi.advanceTimersByTimeAsync(TONE_PREPARE_DELAY_MS);
    expect(h.loads).toEqual(["asset://b.jpg"]);
  });
});
