import { describe, expect, it } from "vitest";
import { createLoadAhead, neighbourPictures } from "./loadAhead";

function fakeImages() {
  const made: { src: string; decoded: number; el: HTMLImageElement }[] = [];
  const make = () => {
    const rec = { src: "", decoded: 0, el: null as unknown as HTMLImageElement };
    const el = {
      decoding: "auto",
      set src(v: string) {
        rec.src = v;
      },
      get src() {
        return rec.src;
      },
      removeAttribute: (n: string) => n === "src" && (rec.src = ""),
      decode: () => (rec.decoded++, rec.src.includes("broken") ? Promise.reject(new Error("bad")) : Promise.resolve()),
    };
    rec.el = el as unknown as HTMLImageElement;
    made.push(rec);
    return rec.el;
  };
  return { made, make };
}

describe("loading the neighbours ahead", () => {
  it("holds exactly the wanted pictures, each loaded once and never decoded at full size, and lets the others go", () => {
    const { made, make } = fakeImages();
    const ahead = createLoadAhead(make);
    ahead.want(["a", "b"]);
    expect(made.map((m) => [m.src, m.decoded, m.el.decoding])).toEqual([["a", 0, "async"], ["b", 0, "async"]]);
    ahead.want(["b", null, "c", "broken"]);
    expect(ahead.held()).toEqual(["b", "c", "broken"]);
    // "a" released (its source dropped), "b" not made again.
    expect(made.map((m) => [m.src, m.decoded])).toEqual([["", 0], ["b", 0], ["c", 0], ["broken", 0]]);
    ahead.dispose();
    expect(ahead.held()).toEqual([]);
    expect(made.every((m) => m.src === "")).toBe(true);
  });

  it.each([
    ["the middle photo", "p2", ["u1", "h3"]],
    ["the first photo", "p1", [null, "u2"]],
    ["the last photo", "p3", ["u2", null]],
    ["no photo shown", null, [null, null]],
    ["a path not listed", "zz", [null, null]],
  ])("neighbours of %s", (_, shown, want) => {
    const photos = [
      { path: "p1", base64: "u1" },
      { path: "p2", base64: "u2", hires_base64: null },
      { path: "p3", base64: "u3", hires_base64: "h3" },
    ];
    expect(neighbourPictures(photos, shown)).toEqual(want);
  });
});
