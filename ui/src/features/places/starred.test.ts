import { describe, expect, it } from "vitest";
import type { ProjectedPoi } from "../../domain/photoEdit";
import type { Favorite } from "../../state/favorites";
import { createStarredWatch, starredInFrame } from "./starred";

const fav = (key: string, categoryId?: string): Favorite => ({
  key, name: key, lat: 1, lon: key.length, address: "", addedAt: 1, placeId: key, ...(categoryId ? { categoryId } : {}),
});
const seen = (id: string, distance: number, visible = true): ProjectedPoi => ({ id, name: id, x: 0, y: 0, visible, distance, bearing: 0 });

describe("starred places in frame", () => {
  const favs = [fav("near"), fav("far"), fav("tower", "landmarks"), fav("behind"), fav("shown"), fav("unprojected")];
  const projected = [seen("near", 2500), seen("far", 2501), seen("tower", 30000), seen("behind", 10, false), seen("shown", 100)];
  it("lists those within their starred reach and not on the photo, and counts the cut ones", () => {
    const r = starredInFrame(favs, projected, [{ id: "p", name: "S", lat: 0, lon: 0, address: "", placeId: "shown" }], {});
    expect(r.listed.map((f) => f.key)).toEqual(["near", "tower"]);
    expect(r.cut).toBe(1);
  });
});

describe("the starred-places watch", () => {
  function run(answers: Array<ProjectedPoi[] | Error>) {
    const timers: Array<{ fn: () => void; ms: number } | null> = [];
    const published: Array<[string | null, string[]]> = [];
    const logs: string[] = [];
    let call = 0;
    const w = createStarredWatch({
      setTimeout: (fn, ms) => timers.push({ fn, ms }) - 1,
      clearTimeout: (h) => void (timers[h as number] = null),
      project: async () => {
        const a = answers[call++]!;
        if (a instanceof Error) throw a;
        return a;
      },
      log: (line) => logs.push(line),
      publish: (path, p) => published.push([path, p.map((q) => q.id)]),
    });
    const fire = async () => {
      for (const t of timers.splice(0)) t?.fn();
      await new Promise((r) => setTimeout(r, 0));
    };
    return { w, timers, published, logs, fire };
  }

  it("waits 150 ms after the last change and projects once", async () => {
    const h = run([[seen("a", 1)]]);
    h.w.changed("/a.jpg", [fav("a")]);
    h.w.changed("/a.jpg", [fav("a")]);
    expect(h.timers.filter(Boolean).map((t) => t!.ms)).toEqual([150]);
    await h.fire();
    expect(h.published).toEqual([["/a.jpg", ["a"]]]);
  });

  it("logs a failed projection and lists none", async () => {
    const h = run([new Error("bad request")]);
    h.w.changed("/a.jpg", [fav("a")]);
    await h.fire();
    expect(h.logs).toEqual(["[Favorites in-frame] projection failed:"]);
    expect(h.published).toEqual([["/a.jpg", []]]);
  });
});
