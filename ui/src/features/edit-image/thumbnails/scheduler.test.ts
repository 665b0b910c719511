import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Box, ThumbEdit } from "./edit";
import { createThumbnailScheduler, type SchedulerPorts } from "./scheduler";

const BOX: Box = { w: 116, h: 77 };

function edit(path: string, exposure = 1): ThumbEdit {
  return {
    path,
    src: `asset://${path}`,
    srcKey: `asset://${path}`,
    editedBase: false,
    imageW: 400,
    imageH: 300,
    sourceCrop: null,
    crop: null,
    adjustments: { version: 1, enabled: true, exposure, contrast: 0, highlights: 0, shadows: 0, temperature: 0, tint: 0, saturation: 0, vibrance: 0 },
    boundary: null,
  };
}

/** A scheduler on fake timers with a render that answers at once (or fails for paths in `failing`). */
function setup(opts: { idle?: boolean } = {}) {
  const edits = new Map<string, ThumbEdit>();
  const rendered: { path: string; at: number; box: Box }[] = [];
  const failing = new Set<string>();
  const live = new Set<string>();
  const created: string[] = [];
  const logs: unknown[][] = [];
  const idleCalls: number[] = [];
  let n = 0;
  let hold: ((b: Blob) => void) | null = null;
  let holding = false;
  const ports: SchedulerPorts = {
    render: vi.fn((e: ThumbEdit, box: Box) => {
      rendered.push({ path: e.path, at: Date.now(), box });
      if (failing.has(e.path)) return Promise.reject(new Error("thumbnail source failed to decode"));
      if (holding) return new Promise<Blob>((res) => (hold = res));
      return Promise.resolve(new Blob([e.path]));
    }),
    editOf: (p) => edits.get(p) ?? null,
    now: () => Date.now(),
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    requestIdleCallback: opts.idle
      ? (fn, o) => {
          idleCalls.push(o.timeout);
          return setTimeout(fn, 5);
        }
      : undefined,
    createObjectURL: () => {
      const u = `blob:${++n}`;
      live.add(u);
      created.push(u);
      return u;
    },
    revokeObjectURL: (u) => void live.delete(u),
    log: (...a) => void logs.push(a),
  };
  const s = createThumbnailScheduler(ports);
  return {
    s,
    edits,
    rendered,
    failing,
    live,
    created,
    logs,
    idleCalls,
    paths: () => rendered.map((r) => r.path),
    hold: () => (holding = true),
    release: () => {
      holding = false;
      hold?.(new Blob(["late"]));
    },
  };
}

const tick = (ms: number) => vi.advanceTimersByTimeAsync(ms);

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe("thumbnail scheduler timing", () => {
  it.each([
    ["a visibility change", 50, (t: ReturnType<typeof setup>) => t.s.setVisible("/a.jpg", BOX)],
    [
      "an edit",
      250,
      (t: ReturnType<typeof setup>) => {
        t.s.setVisible("/a.jpg", BOX);
        t.s.invalidate();
      },
    ],
  ])("%s runs after %i ms", async (_name, delay, act) => {
    const t = setup();
    t.edits.set("/a.jpg", edit("/a.jpg"));
    act(t);
    await tick(delay - 1);
    expect(t.rendered).toEqual([]);
    await tick(1);
    expect(t.rendered).toEqual([{ path: "/a.jpg", at: delay, box: BOX }]);
    expect(t.s.get("/a.jpg")).toBe("blob:1");
  });

  it("edits that keep coming delay the run at most 1000 ms after the first", async () => {
    const t = setup();
    t.edits.set("/a.jpg", edit("/a.jpg"));
    t.s.setVisible("/a.jpg", BOX);
    for (let i = 0; i < 12; i++) {
      t.s.invalidate();
      await tick(100);
    }
    expect(t.rendered.map((r) => r.at)).toEqual([1000]);
  });

  it("without an idle callback the next render follows 16 ms after the last; with one, it waits for it (500 ms time-out)", async () => {
    for (const idle of [false, true]) {
      vi.setSystemTime(0);
      const t = setup({ idle });
      for (const p of ["/a.jpg", "/b.jpg", "/c.jpg"]) {
        t.edits.set(p, edit(p));
        t.s.setVisible(p, BOX);
      }
      await tick(200);
      const gap = idle ? 5 : 16;
      expect(t.rendered.map((r) => [r.path, r.at])).toEqual([
        ["/a.jpg", 50],
        ["/b.jpg", 50 + gap],
        ["/c.jpg", 50 + 2 * gap],
      ]);
      expect(t.idleCalls).toEqual(idle ? [500, 500, 500] : []);
    }
  });
});

describe("thumbnail scheduler order and state", () => {
  it("renders the priority photo first, only visible photos with edits, each key once", async () => {
    const t = setup();
    for (const p of ["/a.jpg", "/b.jpg", "/c.jpg"]) t.edits.set(p, edit(p));
    t.s.setVisible("/a.jpg", BOX);
    t.s.setVisible("/b.jpg", BOX);
    t.s.setVisible("/none.jpg", BOX);
    t.s.setPriority("/b.jpg");
    await tick(500);
    expect(t.paths()).toEqual(["/b.jpg", "/a.jpg"]);
    t.s.setVisible("/a.jpg", null);
    t.s.setVisible("/a.jpg", BOX);
    t.s.invalidate();
    await tick(2000);
    expect(t.paths()).toEqual(["/b.jpg", "/a.jpg"]);
    // A new size is a new key.
    t.s.setVisible("/a.jpg", { w: 232, h: 154 });
    await tick(100);
    expect(t.paths()).toEqual(["/b.jpg", "/a.jpg", "/a.jpg"]);
    expect(t.rendered[2]!.box).toEqual({ w: 232, h: 154 });
  });

  it("invalidate keeps a visible photo's stale result until the new one replaces it, and drops hidden and edit-less ones", async () => {
    const t = setup();
    for (const p of ["/a.jpg", "/b.jpg", "/c.jpg"]) {
      t.edits.set(p, edit(p));
      t.s.setVisible(p, BOX);
    }
    await tick(500);
    const [a, b, c] = ["/a.jpg", "/b.jpg", "/c.jpg"].map((p) => t.s.get(p));
    t.s.setVisible("/b.jpg", null);
    for (const p of ["/a.jpg", "/b.jpg"]) t.edits.set(p, edit(p, 2));
    t.edits.delete("/c.jpg");
    const changed: string[] = [];
    t.s.subscribe((p) => changed.push(p));
    t.s.invalidate();
    expect([t.s.get("/a.jpg"), t.s.get("/b.jpg"), t.s.get("/c.jpg")]).toEqual([a, null, null]);
    expect([t.live.has(a!), t.live.has(b!), t.live.has(c!)]).toEqual([true, false, false]);
    await tick(300);
    expect(t.s.get("/a.jpg")).not.toBe(a);
    expect(t.live.has(a!)).toBe(false);
    expect(changed.sort()).toEqual(["/a.jpg", "/b.jpg", "/c.jpg"]);
  });

  it("a failed key logs once and is tried again only when the edits or the size change", async () => {
    const t = setup();
    t.edits.set("/bad.jpg", edit("/bad.jpg"));
    t.failing.add("/bad.jpg");
    t.s.setVisible("/bad.jpg", BOX);
    await tick(100);
    t.s.invalidate();
    t.s.setVisible("/bad.jpg", null);
    t.s.setVisible("/bad.jpg", BOX);
    await tick(2000);
    expect(t.paths()).toEqual(["/bad.jpg"]);
    expect(t.logs).toEqual([["[Thumb] edited thumbnail failed for bad.jpg:", new Error("thumbnail source failed to decode")]]);
    t.edits.set("/bad.jpg", edit("/bad.jpg", 3));
    t.s.invalidate();
    await tick(300);
    t.s.setVisible("/bad.jpg", { w: 10, h: 10 });
    await tick(100);
    expect(t.paths()).toEqual(["/bad.jpg", "/bad.jpg", "/bad.jpg"]);
  });

  it("reject drops the result that failed to display and does not draw it again; another URL is ignored", async () => {
    const t = setup();
    t.edits.set("/a.jpg", edit("/a.jpg"));
    t.s.setVisible("/a.jpg", BOX);
    await tick(100);
    const url = t.s.get("/a.jpg")!;
    t.s.reject("/a.jpg", "blob:other");
    expect(t.s.get("/a.jpg")).toBe(url);
    t.s.reject("/a.jpg", url);
    expect([t.s.get("/a.jpg"), t.live.size, t.logs.length]).toEqual([null, 0, 1]);
    t.s.invalidate();
    await tick(2000);
    expect(t.paths()).toEqual(["/a.jpg"]);
  });

  it("reset revokes every URL, forgets failures and ignores a render under way", async () => {
    const t = setup();
    for (const p of ["/a.jpg", "/b.jpg"]) {
      t.edits.set(p, edit(p));
      t.s.setVisible(p, BOX);
    }
    t.edits.set("/bad.jpg", edit("/bad.jpg"));
    t.failing.add("/bad.jpg");
    t.s.setVisible("/bad.jpg", BOX);
    await tick(500);
    expect(t.live.size).toBe(2);
    t.edits.set("/a.jpg", edit("/a.jpg", 2));
    t.s.invalidate();
    t.hold();
    await tick(300);
    t.s.reset();
    t.release();
    await tick(0);
    expect(t.live.size).toBe(0);
    expect(t.created.length).toBe(2);
    expect(["/a.jpg", "/b.jpg"].map((p) => t.s.get(p))).toEqual([null, null]);
    // The tiles still shown are drawn again, the failed one too.
    t.failing.clear();
    await tick(500);
    expect(t.live.size).toBe(3);
    t.s.reset();
    expect(t.live.size).toBe(0);
  });
});
