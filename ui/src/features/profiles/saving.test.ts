import { describe, expect, it } from "vitest";
import type { PhotoEditState } from "../../domain/photoEdit";
import { capturePlaces, placeKey } from "./places";
import { addProfile, buildProfile, currentBoundaryStyle, DEFAULT_BOUNDARY, effectiveDistance, fullSelection, replaceProfile, type CurrentLook } from "./saving";
import { MAX_PROFILES, type Profile } from "./profileRecord";

const current = (over: Partial<CurrentLook> = {}): CurrentLook => ({
  labelStyle: { bgColor: "#112233", fontId: "bundled:lora", fontFamily: "'Lora', serif" },
  anchorStyle: { mode: "house", showAddress: true, logoSize: 100, logoShadow: false },
  logoId: "abcd",
  textStyle: { fontSize: 30, fontId: "bundled:inter", color: "#fff", showBackground: false, bgColor: "#000", bgOpacity: 0.5 },
  boundaryStyle: { ...DEFAULT_BOUNDARY, stroke: { color: "#ff0000", width: 5 } },
  distance: { distanceMeasure: "route", distanceDisplay: "driveTime", metricKm: false },
  exportPresetId: "web",
  pois: [{ name: "Park", lat: 1, lon: 2, address: "" }],
  ...over,
});

describe("place keys", () => {
  it.each([
    [{ placeId: "ChIJ1", lat: 1, lon: 2 }, "ChIJ1"],
    [{ lat: 51.123456, lon: -0.1 }, "ll:51.12346,-0.10000"],
    [{ placeId: "", lat: 0, lon: 0 }, "ll:0.00000,0.00000"],
  ])("%j → %s", (p, key) => expect(placeKey(p)).toBe(key));
});

describe("places a profile brings", () => {
  const pl = (id: string, over: Record<string, unknown> = {}) => ({ id, name: id, lat: 1, lon: Number(id.slice(1)), address: "", ...over });
  const edits = (...ids: string[]): Record<string, PhotoEditState> => ({ a: { enabledPoiIds: ids.slice(0, 1) }, b: { enabledPoiIds: ids.slice(1) } });

  it("takes places in use on any photo, not starred, one per key, cut to the kept fields", () => {
    const places = [pl("p1", { fromProfile: true, placeId: "K1" }), pl("p2"), pl("p3", { placeId: "K1" }), pl("p4"), pl("p5", { placeId: "STAR" })];
    const r = capturePlaces(places, edits("p1", "p3", "p4", "p5"), new Set(["STAR"]));
    expect(r.pois).toEqual([
      { name: "p1", lat: 1, lon: 1, address: "", placeId: "K1" },
      { name: "p4", lat: 1, lon: 4, address: "" },
    ]);
    expect(r).toMatchObject({ total: 2, cannotKeep: 0 });
  });

  it("keeps at most 50, counts the total and the places that fail the check", () => {
    const places = Array.from({ length: 53 }, (_, i) => pl(`p${i + 1}`));
    places.push(pl("p99", { name: "" }));
    const r = capturePlaces(places, { a: { enabledPoiIds: places.map((p) => p.id) } }, new Set());
    expect(r.pois).toHaveLength(50);
    expect(r).toMatchObject({ total: 53, cannotKeep: 1 });
  });
});

describe("the boundary style saved", () => {
  const drawn = { points: [{ x: 1, y: 1 }], stroke: { color: "#00ff00", width: 2 }, fill: { color: "#fff", opacity: 0.2 }, outside: { color: "#000", opacity: 0.1, effect: "blur" as const } };
  const changed = { ...DEFAULT_BOUNDARY, fill: { color: "#FFFFFF", opacity: 0.3 } };
  it.each([
    ["folder's next style over the current one", { stroke: { color: "#123456", width: 9 } }, drawn, changed, { ...changed, stroke: { color: "#123456", width: 9 } }],
    ["the shown photo's drawn boundary (older single effect read)", null, drawn,
      changed, { stroke: drawn.stroke, fill: drawn.fill, outside: { color: "#000", opacity: 0.1, effectBlur: true, effectBw: false, blurAmount: 24 } }],
    ["the current style when changed", null, { ...drawn, points: [] }, changed, changed],
    ["nothing when the current style is the default", null, null, { ...DEFAULT_BOUNDARY, stroke: { color: "#ffffff", width: 3 } }, null],
  ])("%s", (_name, folderNext, shown, cur, want) => {
    expect(currentBoundaryStyle(folderNext as never, shown, cur)).toEqual(want);
  });
});

describe("effective distance", () => {
  const account = { distanceMeasure: "route", distanceDisplay: "distance", metricKm: true } as const;
  it("is the folder's profile distance, else the account's, without its name", () => {
    expect(effectiveDistance(null, account)).toEqual(account);
    expect(effectiveDistance({ profileName: "X", distanceMeasure: "straight", distanceDisplay: "walkTime", metricKm: false } as never, account)).toEqual({
      distanceMeasure: "straight", distanceDisplay: "walkTime", metricKm: false,
    });
  });
});

describe("building a saved profile", () => {
  const none = Object.fromEntries(Object.keys(fullSelection()).map((k) => [k, false])) as ReturnType<typeof fullSelection>;
  const stored: Profile = {
    id: "custom-1", name: "Old", isBuiltIn: false, style: { bgColor: "#000000" }, updatedAt: 1,
    fontId: "bundled:manrope", logoId: "old-logo", exportPresetId: "old", pois: [{ name: "Old", lat: 0, lon: 0, address: "" }],
    favoritePoiIds: ["K"], searchCategories: ["parks"],
  };

  it("a new profile with everything selected", () => {
    const p = buildProfile({ name: "  Mine ", selection: fullSelection(), current: current(), starred: ["S1"], now: 42 });
    expect(p).toEqual({
      id: "custom-42", name: "Mine", isBuiltIn: false, updatedAt: 42,
      style: current().labelStyle, anchorStyle: current().anchorStyle,
      fontId: "bundled:lora", logoId: "abcd", boundaryTextStyle: current().textStyle,
      boundaryStyle: current().boundaryStyle, distance: current().distance, exportPresetId: "web",
      pois: current().pois, favoritePoiIds: ["S1"],
    });
  });

  it("a new profile names starred places only when some are ticked", () => {
    expect(buildProfile({ name: "n", selection: fullSelection(), current: current(), starred: [], now: 1 })).not.toHaveProperty("favoritePoiIds");
  });

  it("an update keeps the stored values of unselected items and of selected ones with nothing current", () => {
    const sel = { ...none, font: true, logo: true, exportPreset: true, starredPois: true };
    const p = buildProfile({ name: "New", selection: sel, current: current({ logoId: null, exportPresetId: null }), starred: [], now: 99, stored });
    expect(p).toMatchObject({
      id: "custom-1", name: "New", updatedAt: 99, fontId: "bundled:lora", logoId: "old-logo", exportPresetId: "old",
      pois: stored.pois, searchCategories: ["parks"], favoritePoiIds: [],
    });
    expect(p).not.toHaveProperty("distance");
  });

  it("the 101st new profile is refused; an update of a gone profile does nothing", () => {
    const full = Array.from({ length: MAX_PROFILES }, (_, i) => ({ ...stored, id: `custom-${i}` }));
    const req = { name: "n", selection: fullSelection(), current: current(), starred: [], now: 5 };
    expect(addProfile(full, req)).toEqual({ ok: false });
    expect(addProfile(full.slice(1), req)).toMatchObject({ ok: true, list: { length: MAX_PROFILES } });
    expect(replaceProfile(full, "custom-missing", req)).toEqual({ ok: false });
    const r = replaceProfile(full, "custom-3", req);
    expect(r.ok && r.list[3]!.name).toBe("n");
    expect(r.ok && r.list.map((p) => p.id)).toEqual(full.map((p) => p.id));
  });
});
