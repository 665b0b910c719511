import { describe, expect, it } from "vitest";
import { createTextMeasurer, watchFontLoading, type FontSet } from ".";

/** A face whose load the test finishes or fails. */
function face(status: FontFaceLoadStatus = "unloaded") {
  let finish!: () => void;
  let fail!: () => void;
  const f = {
    status,
    loaded: new Promise<void>((res, rej) => {
      finish = () => {
        f.status = "loaded";
        res();
      };
      fail = () => {
        f.status = "error";
        rej(new Error("bad face"));
      };
    }),
  };
  return Object.assign(f, { finish, fail }) as unknown as FontFace & { finish(): void; fail(): void; status: FontFaceLoadStatus };
}

/** A page font set like WebKitGTK's after start: no events, and `ready` answering only its first round. */
function fontSet(faces: FontFace[] = []) {
  const listeners = new Map<string, Set<() => void>>();
  let readyNow = Promise.resolve<unknown>(undefined);
  const set = {
    status: "loaded" as FontFaceSetLoadStatus,
    get ready() {
      return readyNow;
    },
    faces,
    added: [] as FontFace[],
    [Symbol.iterator]: () => faces[Symbol.iterator](),
    add(f: FontFace) {
      faces.push(f);
      set.added.push(f);
      return set;
    },
    addEventListener(type: string, l: () => void) {
      if (!listeners.has(type)) listeners.set(type, new Set());
      listeners.get(type)!.add(l);
    },
    removeEventListener(type: string, l: () => void) {
      listeners.get(type)?.delete(l);
    },
    fire(type: string) {
      for (const l of [...(listeners.get(type) ?? [])]) l();
    },
    /** A new loading round whose `ready` answers when `done` is called. */
    loadingRound() {
      let done!: () => void;
      readyNow = new Promise((res) => (done = () => res(undefined)));
      set.status = "loading";
      return () => {
        set.status = "loaded";
        done();
      };
    },
  };
  return set;
}

/** Runs what the watch deferred to the end of the task. */
function tasks() {
  const queue: (() => void)[] = [];
  return {
    defer: (run: () => void) => void queue.push(run),
    flush() {
      while (queue.length) queue.shift()!();
    },
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

function setup(faces: FontFace[] = []) {
  const widths = new Map<string, number>();
  const port = { spanWidth: (text: string) => widths.get(text) ?? text.length, canvasWidth: (text: string) => text.length };
  const measurer = createTextMeasurer(port, "webkit");
  const fonts = fontSet(faces);
  const t = tasks();
  const watch = watchFontLoading(fonts as unknown as FontSet, measurer, t.defer);
  return { widths, measurer, fonts, t, watch };
}

describe("font watch", () => {
  it("measures again when a face added after start finishes loading, and not for one that fails", async () => {
    const { widths, measurer, fonts, t } = setup();
    await settle();
    t.flush();
    const start = measurer.generation;
    expect(measurer.measureText("Park", "700 22px Late")).toBe(4); // the fallback's width
    widths.set("Park", 9);

    const late = face();
    fonts.add(late);
    expect(fonts.added).toEqual([late]);
    expect(measurer.measureText("Park", "700 22px Late")).toBe(4);
    late.finish();
    await settle();
    expect(measurer.generation).toBe(start + 1);
    expect(measurer.measureText("Park", "700 22px Late")).toBe(9);

    const broken = face();
    fonts.add(broken);
    broken.fail();
    await settle();
    t.flush();
    expect(measurer.generation).toBe(start + 1);

    // A face loaded before it is added changes what is drawn at once.
    const ready = face("loaded");
    fonts.add(ready);
    expect(measurer.generation).toBe(start + 2);
  });

  it("follows a face that a measurement set loading, and a loading round's ready, but not a stale ready", async () => {
    const lazy = face();
    const { measurer, fonts, t } = setup([lazy]);
    await settle();
    t.flush();
    const start = measurer.generation;

    // The page answered a fallback's width and started loading the face meanwhile.
    lazy.status = "loading";
    measurer.measureText("Park", "700 22px Lazy");
    lazy.finish();
    await settle();
    t.flush();
    expect(measurer.generation).toBe(start + 1);

    const done = fonts.loadingRound();
    measurer.measureText("School", "700 22px Other");
    await settle();
    expect(measurer.generation).toBe(start + 1);
    done();
    await settle();
    t.flush();
    expect(measurer.generation).toBe(start + 2);

    // Still loading when an already answered ready is read: nothing until a face is done.
    fonts.status = "loading";
    measurer.measureText("Café", "700 22px Other");
    await settle();
    t.flush();
    expect(measurer.generation).toBe(start + 2);
  });

  it("folds signals of one task into at most one more, and stops cleanly", async () => {
    const { measurer, fonts, t, watch } = setup();
    await settle();
    t.flush();
    const start = measurer.generation;
    measurer.measureText("Park", "f");
    fonts.fire("loadingdone");
    // Emptied at once, so a caller that swapped faces reads fresh widths straight away.
    expect(measurer.size).toBe(0);
    expect(measurer.generation).toBe(start + 1);
    watch.changed();
    watch.changed();
    expect(measurer.generation).toBe(start + 1);
    t.flush();
    expect(measurer.generation).toBe(start + 2);
    t.flush();
    expect(measurer.generation).toBe(start + 2);

    const wrapped = fonts.add;
    watch.stop();
    expect(fonts.add).not.toBe(wrapped);
    fonts.fire("loadingdone");
    watch.changed();
    const late = face();
    fonts.add(late);
    late.finish();
    await settle();
    t.flush();
    expect(measurer.generation).toBe(start + 2);
  });
});
