import { describe, expect, it } from "vitest";
import { naturalCompare, sortPhotos, type SortablePhoto } from "./photoOrder";
import { ratingTargets, selectPhotos, stepPhoto } from "./selection";
import { nameList } from "./nameList";
import { formatDistance, formatDuration, formatLabelDistance } from "./formats";
import { resolveTab, tabForKey, visibleTabs } from "./tabs";
import { hasEdits, hasWork, ratingOf, type PhotoEditState } from "./photoEdit";
import { categoryReach } from "./categories";
import type { ExifData } from "./exif";

const photo = (path: string, exif: Partial<ExifData> = {}): SortablePhoto => ({ path, exif: exif as ExifData });

describe("natural order", () => {
  it.each([
    ["img2.jpg", "img10.jpg", -1],
    ["IMG_2.jpg", "img_10.jpg", -1],
    ["a.jpg", "a.jpg", 0],
    ["img010.jpg", "img10.jpg", 1],
    ["b1", "a2", 1],
    ["photo 9", "photo 10", -1],
  ])("%s vs %s", (a, b, sign) => {
    expect(Math.sign(naturalCompare(a, b))).toBe(sign);
  });
});

describe("sortPhotos", () => {
  const list = [
    photo("/f/img10.jpg", { xmp_rating: 0, file_size: 5, date_time_original: "2024:01:02 10:00:00" }),
    photo("/f/img2.jpg", { xmp_rating: null, file_size: 9, date_time_original: "2024:01:01 10:00:00" }),
    photo("/f/img3.jpg", { xmp_rating: 4, file_size: 1, date_time_original: null }),
    photo("/f/img1.jpg", { xmp_rating: 2, file_size: null, date_time_original: "2024:01:03 10:00:00" }),
  ];
  const edits: Record<string, PhotoEditState> = { "/f/img1.jpg": { rating: 5, calibration: { yawOffset: 1, pitchOffset: 0 } } };
  const names = (l: SortablePhoto[]) => l.map((p) => p.path.slice(3));
  const sorted = (key: Parameters<typeof sortPhotos>[1], dir: "asc" | "desc") =>
    names(sortPhotos(list, key, dir, (p) => edits[p]));

  it("orders by each key, ties in natural order, and reverses everything", () => {
    expect(sorted("name", "asc")).toEqual(["img1.jpg", "img2.jpg", "img3.jpg", "img10.jpg"]);
    expect(sorted("name", "desc")).toEqual(["img10.jpg", "img3.jpg", "img2.jpg", "img1.jpg"]);
    expect(sorted("capture", "asc")).toEqual(["img2.jpg", "img10.jpg", "img1.jpg", "img3.jpg"]);
    expect(sorted("size", "asc")).toEqual(["img3.jpg", "img10.jpg", "img2.jpg", "img1.jpg"]);
    // The state's rating wins over the file's; unrated photos tie at 0.
    expect(sorted("rating", "asc")).toEqual(["img1.jpg", "img3.jpg", "img2.jpg", "img10.jpg"]);
    expect(sorted("calibration", "asc")).toEqual(["img1.jpg", "img2.jpg", "img3.jpg", "img10.jpg"]);
  });

  it("rating descending puts unrated photos first, ties in reverse natural order", () => {
    expect(sorted("rating", "desc")).toEqual(["img10.jpg", "img2.jpg", "img3.jpg", "img1.jpg"]);
  });
});

describe("selection", () => {
  const order = ["a", "b", "c", "d", "e"];
  it("click, Shift range and Ctrl toggle", () => {
    let s = selectPhotos(order, { selected: [], shown: null }, "b", "click");
    expect(s).toEqual({ selected: ["b"], shown: "b" });
    s = selectPhotos(order, s, "d", "range");
    expect(s).toEqual({ selected: ["b", "c", "d"], shown: "d" });
    s = selectPhotos(order, s, "a", "toggle");
    expect(s).toEqual({ selected: ["a", "b", "c", "d"], shown: "a" });
    s = selectPhotos(order, s, "c", "toggle");
    expect(s).toEqual({ selected: ["a", "b", "d"], shown: "a" });
    // A range from the shown photo upwards keeps what was selected.
    s = selectPhotos(order, { selected: ["e"], shown: "e" }, "c", "range");
    expect(s).toEqual({ selected: ["c", "d", "e"], shown: "c" });
    expect(selectPhotos(order, s, "zz", "click")).toBe(s);
  });

  it("arrows step and stop at the ends", () => {
    expect(stepPhoto(order, { selected: ["a", "b"], shown: "b" }, 1)).toEqual({ selected: ["c"], shown: "c" });
    expect(stepPhoto(order, { selected: ["e"], shown: "e" }, 1)).toEqual({ selected: ["e"], shown: "e" });
    expect(stepPhoto(order, { selected: [], shown: null }, -1)).toEqual({ selected: ["a"], shown: "a" });
  });

  it("rating targets: the selection only with two or more holding the shown photo", () => {
    expect(ratingTargets({ selected: ["a", "b", "c"], shown: "b" })).toEqual(["a", "b", "c"]);
    expect(ratingTargets({ selected: ["a", "c"], shown: "b" })).toEqual(["b"]);
    expect(ratingTargets({ selected: ["b"], shown: "b" })).toEqual(["b"]);
    expect(ratingTargets({ selected: [], shown: null })).toEqual([]);
  });
});

it.each([
  [[], ""],
  [["a"], "a"],
  [["a", "b"], "a and b"],
  [["a", "b", "c"], "a, b and c"],
  [["a", "b", "c", "d"], "a, b, c and 1 more photo"],
  [["a", "b", "c", "d", "e"], "a, b, c and 2 more photos"],
])("name list %j", (names, text) => {
  expect(nameList(names)).toBe(text);
});

describe("distance and duration texts", () => {
  it.each([
    [0, "metric", "0m"],
    [999.4, "metric", "999m"],
    // round(m) reaches 1000: kilometres.
    [999.5, "metric", "1.0km"],
    [999.99, "metric", "1.0km"],
    [1234, "metric", "1.2km"],
    [100, "imperial", "328ft"],
    [304.7, "imperial", "0.2mi"],
    [5000, "imperial", "3.1mi"],
  ] as const)("formatDistance(%d, %s)", (m, u, t) => {
    expect(formatDistance(m, u)).toBe(t);
  });
  it.each([
    [1249, true, "1.25km"],
    [1300, true, "1.3km"],
    [2010, true, "2km"],
    // The export rounds to 50 m first: 999 m is 1000 m, so "1km".
    [999, true, "1km"],
    [974, true, "974m"],
    [1249, false, "1249m"],
    [1234, true, "1.25km"],
    [1000, true, "1km"],
    [1234, false, "1234m"],
  ])("formatLabelDistance(%d, km %s)", (m, km, t) => {
    expect(formatLabelDistance(m, "metric", km)).toBe(t);
  });
  it.each([
    [300, false, "984ft"],
    [300, true, "984ft"],
    [2000, true, "1.2mi"],
  ])("imperial formatLabelDistance(%d, km %s)", (m, km, t) => {
    expect(formatLabelDistance(m, "imperial", km)).toBe(t);
  });
  it.each([
    [10, "1 min"],
    [29 * 60 + 40, "30 min"],
    [3600, "1h 00"],
    [3600 + 7 * 60, "1h 07"],
    [59 * 60 + 40, "1h 00"],
    [20, "1 min"],
    [720, "12 min"],
  ])("formatDuration(%d)", (s, t) => {
    expect(formatDuration(s)).toBe(t);
  });
});

describe("tabs", () => {
  it("hides by mode and maps keys", () => {
    expect(visibleTabs(true).map((t) => t.id)).not.toContain("calibrate");
    expect(visibleTabs(false).map((t) => t.id)).not.toContain("auto-poi");
    const none = () => null;
    expect(tabForKey(5, false, none)).toBeNull();
    expect(tabForKey(5, true, none)).toBe("auto-poi");
    expect(tabForKey(4, false, none)).toBe("poi-search");
    expect(tabForKey(3, true, (id) => (id === "ai" ? "Sign in first" : null))).toBeNull();
    expect(tabForKey(0, true, none)).toBeNull();
    expect(resolveTab("calibrate", true)).toBe("poi-search");
    expect(resolveTab("calibrate", false)).toBe("calibrate");
  });
});

describe("edit predicates", () => {
  const boundary = (n: number) => ({
    id: "block-1", points: Array.from({ length: n }, () => ({ x: 1, y: 2 })), closed: false,
    stroke: { color: "#fff", width: 3 }, fill: { color: "#fff", opacity: 0 }, outside: { color: "#000", opacity: 0.4 }, texts: [],
  });
  const tone = { version: 1, enabled: true, exposure: 0, contrast: 0, highlights: 0, shadows: 0, temperature: 0, tint: 0, saturation: 0, vibrance: 0 };
  it.each([
    [{}, false, false],
    [{ rating: 3 }, false, false],
    [{ enabledPoiIds: ["p"] }, true, true],
    [{ blockMarker: boundary(0) }, false, false],
    [{ blockMarker: boundary(2) }, true, true],
    [{ crop: { cx: 1, cy: 1, w: 20, h: 20, angleDeg: 0 } }, true, false],
    [{ adjustments: tone }, false, false],
    [{ adjustments: { ...tone, contrast: 5 } }, true, false],
    [{ adjustments: { ...tone, contrast: 5, enabled: false } }, false, false],
    [{ poiOffsets: { p: { x: 1, y: 1 } } }, false, true],
    [{ calibration: { yawOffset: 1, pitchOffset: 0 } }, true, true],
    [{ calibration: { yawOffset: 1, pitchOffset: 0 }, calibrationSource: "poi" }, true, true],
    // The flight data's own calibration is derived, not the user's work.
    [{ calibration: { yawOffset: 1, pitchOffset: 0 }, calibrationSource: "exif" }, false, false],
  ] as [PhotoEditState, boolean, boolean][])("%j", (s, edits, work) => {
    expect(hasEdits(s)).toBe(edits);
    expect(hasWork(s)).toBe(work);
  });
  it("rating falls back to the photo's own, then 0", () => {
    expect(ratingOf({ rating: 0 }, 4)).toBe(0);
    expect(ratingOf({}, 4)).toBe(4);
    expect(ratingOf(undefined, null)).toBe(0);
  });
});

it("category reach by tier, default tier and fallbacks", () => {
  expect(categoryReach("schools", "wide")).toBe(8000);
  expect(categoryReach("parks", "bogus")).toBe(2500);
  expect(categoryReach("landmarks", undefined)).toBe(35000);
  expect(categoryReach("unknown", "near")).toBe(2500);
});
