import { describe, expect, it } from "vitest";
import type { ExifData } from "../../domain/exif";
import { anchorDisabledReason } from "./actions";

describe("Set Anchor Point needs a photo that can be positioned", () => {
  it.each<[string, Partial<ExifData> | null, RegExp | null]>([
    ["a valid position", { lat: 47.3, lon: 8.5 }, null],
    ["no position", { lat: null, lon: null }, /no GPS data/],
    ["recorded before a fix (null island)", { lat: 0.2, lon: 0.3 }, /before the drone had a GPS fix/],
    ["a latitude without a longitude", { lat: 47.3, lon: null }, /no GPS data/],
    ["no hemisphere letters", { lat: 47.3, lon: 8.5, gps_unsigned: true }, /no N\/S or E\/W letters/],
    ["metadata not readable", null, /no GPS data/],
  ])("%s", (_, exif, reason) => {
    const got = anchorDisabledReason(exif as ExifData | null);
    if (reason === null) expect(got).toBeNull();
    else expect(got).toMatch(reason);
  });
});
