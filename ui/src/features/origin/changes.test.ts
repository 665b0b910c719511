import { describe, expect, it } from "vitest";
import type { Anchor, PhotoEditState, ShootOrigin } from "../../domain/photoEdit";
import { folderChangeQuestion, keepPinIfMatching, ownOriginAfter, pinMatches, pinsLostByFolderChange } from "./changes";

const M = 111320;
const home: ShootOrigin = { kind: "address", lat: -33.87, lon: 151.2, name: "12 Main St", address: "12 Main St, Town", placeId: "P1" };
const pin = (north: number, over: Partial<Anchor> = {}): Anchor => ({
  pixelX: 10, pixelY: 10, lat: -33.87 + north / M, lon: 151.2, name: "pin", address: "", ...over,
});

describe("which hand-placed pins a change keeps", () => {
  it.each<[string, Anchor, ShootOrigin | null, boolean]>([
    ["within 60 m", pin(55), home, true],
    ["beyond 60 m", pin(70), home, false],
    ["beyond 60 m with the same place id", pin(500, { placeId: "P1" }), home, true],
    ["another kind of origin", pin(0), { kind: "drone" }, false],
    ["no origin", pin(0), null, false],
  ])("%s", (_name, p, origin, want) => expect(pinMatches(p, origin)).toBe(want));

  it("counts only hand pins of photos following the folder", () => {
    const edits: Record<string, PhotoEditState> = {
      a: { anchor: pin(0) },
      b: { anchor: pin(0), origin: { kind: "drone" } },
      c: { anchor: { ...pin(0), fromAddress: true } },
      d: {},
      e: { anchor: pin(500) },
    };
    const paths = ["a", "b", "c", "d", "e", "f"];
    const moved: ShootOrigin = { ...home, lat: home.lat + 1000 / M, placeId: "P2" };
    expect(pinsLostByFolderChange(edits, paths, moved)).toEqual(["a", "e"]);
    expect(pinsLostByFolderChange(edits, paths, home)).toEqual(["e"]);
    expect(pinsLostByFolderChange(edits, paths, null)).toEqual(["a", "e"]);
  });

  it("asks in the singular and the plural", () => {
    expect(folderChangeQuestion(1).title).toBe("House pin placed by hand");
    expect(folderChangeQuestion(1).text).toMatch(/^1 photo has a house pin .* it goes back/);
    expect(folderChangeQuestion(3).title).toBe("House pins placed by hand");
    expect(folderChangeQuestion(3).text).toMatch(/^3 photos have house pins .* they go back/);
  });
});

describe("a photo's own origin", () => {
  it.each<[string, ShootOrigin | null, ShootOrigin | null, ShootOrigin | null]>([
    ["nothing follows the folder", null, home, null],
    ["the folder's own origin follows the folder", { ...home, name: "renamed", scope: "photo" }, home, null],
    ["another origin is the photo's, without the mark", { kind: "drone", scope: "photo" }, home, { kind: "drone" }],
  ])("%s", (_name, next, folder, want) => expect(ownOriginAfter(next, folder)).toEqual(want));

  it("keeps its hand pin only when it matches", () => {
    const s: PhotoEditState = { anchor: pin(10) };
    expect(keepPinIfMatching(s, home)).toBe(s);
    expect(keepPinIfMatching(s, { kind: "drone" }).anchor).toBeNull();
  });
});
