import { describe, expect, it } from "vitest";
import { checkFolderAddressAnswer, cutName, folderAddressRequest, parentNameOf } from "./request";

const near = { lat: -33.87, lon: 151.2 };

describe("folderAddressRequest", () => {
  it("sends the folder's name, the one above it and the photos' names", () => {
    expect(folderAddressRequest("/home/ana/Shoots/12 Main St", near, ["/home/ana/Shoots/12 Main St/DJI_0001.JPG", "/x/DJI_0002.JPG"])).toEqual({
      folderName: "12 Main St",
      near,
      parentName: "Shoots",
      fileNames: ["DJI_0001.JPG", "DJI_0002.JPG"],
    });
  });

  it.each([
    ["/home/ana/shoot", "ana"],
    ["/home/ana/shoot/", "ana"],
    ["/media/ana/CARD/12 Main St", "CARD"],
    ["/run/media/ana/CARD/DCIM", "CARD"],
    ["/mnt/12 Main St", "mnt"],
    ["/12 Main St", undefined],
  ])("the folder above %s is %s", (path, want) => {
    expect(parentNameOf(path)).toBe(want);
  });

  it("sends nothing for an empty folder name", () => {
    expect(folderAddressRequest("/", near, [])).toBeNull();
  });

  it("cuts every name to 255 characters without splitting a character", () => {
    const long = "a".repeat(254) + "🏠🏠";
    expect(Array.from(cutName(long))).toHaveLength(255);
    expect(cutName(long).endsWith("🏠")).toBe(true);
    const r = folderAddressRequest(`/p/${"b".repeat(300)}/${"c".repeat(300)}`, near, [`/x/${"d".repeat(300)}`])!;
    expect([r.folderName.length, r.parentName!.length, r.fileNames![0]!.length]).toEqual([255, 255, 255]);
  });

  it.each([
    [2000, 2000],
    [2001, undefined],
  ])("a folder of %i photos sends %s file names", (n, sent) => {
    const photos = Array.from({ length: n }, (_, i) => `/f/IMG_${i}.JPG`);
    expect(folderAddressRequest("/f", near, photos)!.fileNames?.length).toBe(sent);
  });
});

describe("checkFolderAddressAnswer", () => {
  const address = { formatted: "12 Main St, Town NSW 2000", name: "12 Main St", placeId: "ChIJ1", lat: -33.87, lon: 151.2 };
  const found = { ok: true, match: "same", text: "12 Main St", address, distanceM: 120 };

  it.each<[string, unknown]>([
    ["same, no source", found],
    ["building with its unit", { ...found, match: "building", unit: "4" }],
    ["from the folder", { ...found, source: { kind: "folder" } }],
    ["from the folder above", { ...found, source: { kind: "parent" } }],
    ["from the files", { ...found, source: { kind: "files", photos: 2, of: 3 } }],
    ["too far", { ok: false, reason: "too_far", distanceM: 5000 }],
    ["no match", { ok: false, reason: "no_match" }],
    ["offline", { ok: false, reason: "offline" }],
  ])("accepts %s", (_name, body) => {
    expect(checkFolderAddressAnswer(body)).toEqual(body);
  });

  it.each<[string, unknown]>([
    ["not an object", "ok"],
    ["an array", [found]],
    ["building without a unit", { ...found, match: "building" }],
    ["building with an empty unit", { ...found, match: "building", unit: "" }],
    ["an unknown match", { ...found, match: "street" }],
    ["an empty text", { ...found, text: "" }],
    ["a missing address", { ...found, address: undefined }],
    ["an empty place id", { ...found, address: { ...address, placeId: "" } }],
    ["a latitude beyond 90", { ...found, address: { ...address, lat: 91 } }],
    ["a longitude beyond 180", { ...found, address: { ...address, lon: -181 } }],
    ["the null island", { ...found, address: { ...address, lat: 0, lon: 0 } }],
    ["a text latitude", { ...found, address: { ...address, lat: "-33.8" } }],
    ["a negative distance", { ...found, distanceM: -1 }],
    ["an infinite distance", { ...found, distanceM: Number.POSITIVE_INFINITY }],
    ["an unknown source", { ...found, source: { kind: "exif" } }],
    ["more photos than there are", { ...found, source: { kind: "files", photos: 4, of: 3 } }],
    ["a fraction of a photo", { ...found, source: { kind: "files", photos: 1.5, of: 3 } }],
    ["no photos", { ...found, source: { kind: "files", photos: 0, of: 3 } }],
    ["too far without a distance", { ok: false, reason: "too_far" }],
    ["an unknown reason", { ok: false, reason: "failed" }],
    ["ok as text", { ...found, ok: "true" }],
  ])("refuses %s", (_name, body) => {
    expect(checkFolderAddressAnswer(body)).toBeNull();
  });
});
