import { beforeEach, describe, expect, it } from "vitest";
import type { AutoPoiRun, PhotoEditState } from "../../domain/photoEdit";
import { loadFavorites, useFavorites } from "../../state/favorites";
import { useProject, type ProjectPlace } from "../../state/project";
import { chooseExisting, clearAllText, createPlaceOperations, type PlacesPorts } from "./operations";

const A = "/f/a.jpg";
const B = "/f/b.jpg";

const place = (id: string, o: Partial<ProjectPlace> = {}): ProjectPlace => ({
  id,
  name: id.toUpperCase(),
  lat: 10,
  lon: 20,
  address: `${id} street`,
  ...o,
});

function setup(places: ProjectPlace[], edits: Record<string, PhotoEditState> = {}, flightData = true) {
  useProject.setState({ places, edits, shown: A });
  loadFavorites(null);
  const log: string[] = [];
  const projected: string[] = [];
  let clock = 1000;
  const ports: PlacesPorts = {
    now: () => clock++,
    random: () => 0.5,
    flightData,
    project: async (p) => {
      projected.push(p);
    },
    signal: (kind, p, via) => log.push(`signal ${kind} ${p.id} ${via}`),
    labelAdded: (kind) => log.push(`label_added ${kind}`),
    patches: () => ({
      makePoiUsers: async (id) => void log.push(`patch own ${id}`),
      renamePoi: async (id, n) => void log.push(`patch rename ${id} ${n}`),
      removePoi: async (id) => void log.push(`patch remove ${id}`),
      updateAutoPoiRun: async (run) => void log.push(`patch run ${run.at} ${run.shownIds.join(",")}`),
    }),
    collapse: (t) => t.replace(/\s+/g, " ").trim(),
    searchRadius: () => ({}),
    noteRemoved: (k) => log.push(`removed ${k}`),
  };
  return { ops: createPlaceOperations(ports), log, projected };
}

const st = () => useProject.getState();
const enabled = (p: string) => st().edits[p]?.enabledPoiIds ?? [];

describe("which project place a hand-added place becomes", () => {
  const own = place("own", { placeId: "X" });
  const prof = place("prof", { placeId: "X", fromProfile: true });
  const prof2 = place("prof2", { placeId: "X", fromProfile: true });
  it.each([
    ["own place on the photo before a profile one on it", [prof, own], ["prof", "own"], "own"],
    ["any place on the photo before one of the user's off it", [own, prof], ["prof"], "prof"],
    ["the user's own before a profile place", [prof, own], [], "own"],
    ["the first when all are profile places", [prof, prof2], [], "prof"],
    ["none without a match", [place("other", { placeId: "Y" })], [], undefined],
  ])("%s", (_n, places, on, id) =>
    expect(chooseExisting(places, { placeId: "X", lat: 0, lon: 0 }, new Set(on))?.id).toBe(id));
});

describe("adding by hand", () => {
  beforeEach(() => useProject.setState({ places: [], edits: {} }));

  it("appends a new place, shows it, reports it and projects the photo", () => {
    const { ops, log, projected } = setup([]);
    const p = ops.addPlaceByHand({ name: "Pool", customName: "Pool", lat: 1, lon: 2, categoryId: "parks" }, A, "custom");
    expect(p).toEqual({ id: "poi-1000-iiii", name: "Pool", customName: "Pool", lat: 1, lon: 2, address: "", categoryId: "parks" });
    expect(st().places).toEqual([p]);
    expect(enabled(A)).toEqual([p.id]);
    expect(log).toEqual(["label_added custom", `signal add ${p.id} manual`]);
    expect(projected).toEqual([A]);
  });

  it("makes a profile place the user's own, in the list and the other sidecars", () => {
    const prof = place("prof", { placeId: "X", fromProfile: true });
    const { ops, log } = setup([prof], { [A]: { enabledPoiIds: ["prof"] } });
    const p = ops.addPlaceByHand({ name: "X", placeId: "X", lat: 0, lon: 0 }, A);
    expect(p.id).toBe("prof");
    expect(st().places).toEqual([place("prof", { placeId: "X" })]);
    expect(enabled(A)).toEqual(["prof"]);
    expect(log).toEqual(["patch own prof", "label_added poi", "signal add prof manual"]);
  });

  it("only shows a place already in the project, and is silent when it was shown", () => {
    const { ops, log } = setup([place("a", { placeId: "X" })]);
    ops.addPlaceByHand({ name: "X", placeId: "X", lat: 0, lon: 0 }, A);
    expect(st().places).toHaveLength(1);
    expect(enabled(A)).toEqual(["a"]);
    expect(log).toEqual(["label_added poi", "signal add a manual"]);
    log.length = 0;
    ops.addPlaceByHand({ name: "X", placeId: "X", lat: 0, lon: 0 }, A);
    expect(log).toEqual([]);
  });
});

describe("adding from the address box", () => {
  it.each([
    ["a place of the user's already on the photo", [place("a", { placeId: "X" })], ["a"], "Pool is already on this photo."],
    // A profile place is added again by hand (and so becomes the user's) rather than reported.
    ["a profile place on the photo", [place("a", { placeId: "X", fromProfile: true })], ["a"], "Added Pool. Not in this frame: see POIs in image."],
    ["a new place", [], [], "Added Pool. Not in this frame: see POIs in image."],
  ])("%s", async (_n, places, on, line) => {
    const { ops } = setup(places, { [A]: { enabledPoiIds: on } });
    expect(await ops.addFromAddressBox({ name: "Pool", placeId: "X", lat: 1, lon: 2 }, A)).toBe(line);
  });

  it("says plainly that a place in reach was added", async () => {
    const { ops } = setup([place("a", { placeId: "X" })]);
    useProject.setState({ edits: { [A]: { projectedPois: [{ id: "a", name: "A", x: 1, y: 1, visible: true, distance: 900, bearing: 3 }] } } });
    expect(await ops.addFromAddressBox({ name: "Pool", placeId: "X", lat: 1, lon: 2 }, A)).toBe("Added Pool.");
  });
});

describe("adding in bulk", () => {
  it("adds known places by hand and the others together, once each", () => {
    const { ops, log, projected } = setup([place("a", { placeId: "X" })]);
    const out = ops.addPlacesInBulk(
      [
        { name: "X", placeId: "X", lat: 0, lon: 0 },
        { name: "Y", placeId: "Y", lat: 0, lon: 0 },
        { name: "Y again", placeId: "Y", lat: 5, lon: 5 },
        { name: "Z", lat: 3, lon: 4 },
      ],
      A,
    );
    expect(out.map((p) => p.name)).toEqual(["A", "Y", "Z"]);
    expect(st().places.map((p) => p.name)).toEqual(["A", "Y", "Z"]);
    expect(enabled(A)).toEqual(st().places.map((p) => p.id));
    const [, y, z] = st().places;
    expect(log).toEqual([
      "label_added poi", "signal add a manual",
      "label_added poi", `signal add ${y!.id} bulk`,
      "label_added poi", `signal add ${z!.id} bulk`,
    ]);
    expect(projected).toEqual([A, A]);
  });
});

describe("showing and hiding on a photo", () => {
  const run = (at: string, pinIds: string[], shownIds: string[]): AutoPoiRun => ({
    at, line: "", rule: false, maxDistanceM: 0, placed: 0, pinIds, createdIds: [], marks: {}, prevOffsets: {}, shownIds,
  });

  it("hides with a via-less signal; shows again and joins every run that pinned it", () => {
    const runA = run("t1", ["a"], []);
    const { ops, log } = setup([place("a", { placeId: "X" })], {
      [A]: { enabledPoiIds: ["a"], autoPoiRun: runA },
      [B]: { enabledPoiIds: ["a"], autoPoiRun: runA },
      "/f/c.jpg": { autoPoiRun: run("t2", ["b"], []) },
    });
    ops.togglePlaceOnPhoto("a", A);
    expect(enabled(A)).toEqual([]);
    expect(enabled(B)).toEqual(["a"]);
    ops.togglePlaceOnPhoto("a", A);
    expect(enabled(A)).toEqual(["a"]);
    expect(st().edits[A]!.autoPoiRun!.shownIds).toEqual(["a"]);
    expect(st().edits[B]!.autoPoiRun!.shownIds).toEqual(["a"]);
    expect(st().edits["/f/c.jpg"]!.autoPoiRun!.shownIds).toEqual([]);
    expect(log).toEqual(["signal hide a null", "signal add a manual", "patch run t1 a"]);
  });
});

describe("renaming", () => {
  it.each([
    ["  Big   Pool \n", "Big Pool"],
    [" \t ", undefined],
  ])("%j becomes the custom name %j, in the list, the sidecars and the starred place", (typed, name) => {
    const { ops, log } = setup([place("a", { placeId: "X", customName: "Old" })]);
    useFavorites.setState({ items: [{ key: "X", name: "A", customName: "Old", lat: 10, lon: 20, address: "", addedAt: 1 }] });
    ops.renamePlace("a", typed);
    expect(st().places[0]!.customName).toBe(name);
    expect(Object.hasOwn(st().places[0]!, "customName")).toBe(name !== undefined);
    expect(useFavorites.getState().items[0]!.customName).toBe(name);
    expect(log).toEqual([`patch rename a ${name}`]);
  });
});

describe("starring", () => {
  it("stars with the time added, shows the place, and unstars", () => {
    const p = place("a", { categoryId: "parks" });
    const { ops, log } = setup([p]);
    ops.toggleStar(p, A);
    expect(useFavorites.getState().items).toEqual([
      { key: "ll:10.00000,20.00000", name: "A", lat: 10, lon: 20, address: "a street", categoryId: "parks", addedAt: 1000 },
    ]);
    expect(enabled(A)).toEqual(["a"]);
    ops.toggleStar(p, A);
    expect(useFavorites.getState().items).toEqual([]);
    expect(enabled(A)).toEqual(["a"]);
    expect(log).toEqual(["signal star a null", "signal unstar a null"]);
  });
});

describe("removing and clearing", () => {
  const full = (): PhotoEditState => ({
    enabledPoiIds: ["a", "b"],
    poiOffsets: { a: { x: 1, y: 1 }, b: { x: 2, y: 2 } },
    poiBaseOffsets: { a: { x: 1, y: 1 } },
    autoLabelOffsets: { a: { x: 0, y: 0 } },
    projectedPois: [
      { id: "a", name: "A", x: 0, y: 0, visible: true, distance: 1, bearing: 0 },
      { id: "b", name: "B", x: 0, y: 0, visible: true, distance: 1, bearing: 0 },
    ],
  });

  it.each([
    ["by the user in flight-data mode", true, true, ["removed X"]],
    ["by the user with calibration", false, true, []],
    ["by Auto POI's undo", true, false, []],
  ])("drops the place from every photo (%s)", (_n, flight, byUser, removed) => {
    const { ops, log, projected } = setup([place("a", { placeId: "X" }), place("b")], { [A]: full(), [B]: full() }, flight);
    ops.removePlaces(["a"], byUser ? "bulk" : "undo", byUser, A);
    expect(st().places.map((p) => p.id)).toEqual(["b"]);
    for (const p of [A, B]) {
      const s = st().edits[p]!;
      expect(s.enabledPoiIds).toEqual(["b"]);
      expect(Object.keys(s.poiOffsets!)).toEqual(["b"]);
      expect(s.poiBaseOffsets).toEqual({});
      expect(s.autoLabelOffsets).toEqual({});
      expect(s.projectedPois!.map((q) => q.id)).toEqual(["b"]);
    }
    expect(log).toEqual([`signal remove a ${byUser ? "bulk" : "undo"}`, ...removed, "patch remove a"]);
    expect(projected).toEqual([A]);
  });

  it("clears every photo's places after the question", () => {
    const { ops, log } = setup([place("a"), place("b")], { [A]: full(), [B]: { ...full(), rating: 3 } });
    ops.clearAllPlaces();
    expect(st().places).toEqual([]);
    expect(st().edits[B]).toEqual({ rating: 3, autoLabelOffsets: { a: { x: 0, y: 0 } }, enabledPoiIds: [], poiOffsets: {}, poiBaseOffsets: {}, projectedPois: [] });
    expect(log).toEqual(["signal remove a bulk", "signal remove b bulk"]);
  });

  it.each([
    [1, "This removes all 1 POI from the project (manual and profile) across every image. Favorites stay starred. This can't be undone."],
    [7, "This removes all 7 POIs from the project (manual and profile) across every image. Favorites stay starred. This can't be undone."],
  ])("asks before clearing %d", (n, text) => expect(clearAllText(n)).toBe(text));
});
