// @vitest-environment node
// The committed written files as another JSON tool sees them: key order
// (`keys_unsorted`), the values kept from the input, and the bytes at both ends.
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { EDIT_KEYS } from "./types";

const DIR = fileURLToPath(new URL("./fixtures/", import.meta.url));
const WRITTEN = readdirSync(DIR).filter((f) => f.endsWith(".out.velmor")).sort();

function jq(file: string, filter: string): unknown {
  const out = execFileSync("jq", ["-c", filter, `${DIR}${file}`], { encoding: "utf8" });
  return JSON.parse(out);
}

const EDIT_ORDER = JSON.stringify(EDIT_KEYS);
/** Known keys in the writer's order, every other key after them. */
const ORDER_CHECK = `
  (.edit | keys_unsorted) as $k
  | ($k | map(select(IN(${EDIT_ORDER}[])))) as $known
  | ${EDIT_ORDER} as $order
  | [ (keys_unsorted[0:3] == ["meta","source","edit"]),
      (.meta | keys_unsorted[0:4] == ["schemaVersion","appVersion","createdAt","updatedAt"]),
      (.meta.schemaVersion == 2),
      (.source | keys_unsorted[0:7] == ["fileName","fileSize","modifiedAt","dimensions","hashStrategy","hashValue","exifSnapshot"]),
      (.source.dimensions | keys_unsorted[0:2] == ["w","h"]),
      (.source.exifSnapshot | keys_unsorted[0:6] == ["lat","lon","alt","yaw","pitch","camera"]),
      ($known == ($order | map(select(IN($known[]))))),
      ($k[0:($known | length)] == $known) ]
  | all`;

// file, jq filter that must give true
const KEPT: [string, string][] = [
  ["unknown-keys.out.velmor", `.["7"] == "seven at the top" and .layers == [{"kind":"sky"}] and (keys_unsorted | .[3:]) == ["7","layers"]`],
  ["unknown-keys.out.velmor", `.meta["__proto__"] == {"polluted":true} and (.meta | keys_unsorted[4:]) == ["__proto__","syncId"]`],
  ["unknown-keys.out.velmor", `(.source | keys_unsorted[7:]) == ["constructor","xmpSidecar"] and .source.constructor == "not a function"`],
  ["unknown-keys.out.velmor", `(.source.dimensions | keys_unsorted) == ["w","h","7","dpi"] and .source.dimensions["7"] == 7`],
  ["unknown-keys.out.velmor", `(.source.exifSnapshot | keys_unsorted[6:]) == ["flightYaw","__proto__","lens"] and .source.exifSnapshot["__proto__"] == 1`],
  ["unknown-keys.out.velmor", `(.edit.anchor | keys_unsorted) == ["pixelX","pixelY","7","lat","lon","name","address","__proto__","constructor","placeId","fromAddress"] and .edit.anchor["__proto__"] == {"x":1}`],
  ["unknown-keys.out.velmor", `(.edit.pois[0] | keys_unsorted) == ["id","name","lat","lon","address","categoryId","rating","7","__proto__"] and .edit.pois[0]["7"] == [7]`],
  ["unknown-keys.out.velmor", `.edit.pois[1].id == "__proto__" and (.edit.poiOffsets | keys_unsorted) == ["poi-1","__proto__","7"]`],
  ["unknown-keys.out.velmor", `(.edit.boundary.points[1] | keys_unsorted) == ["x","bend","y","smooth"] and .edit.boundary.points[1].bend == {"u":0.5,"v":0.25} and (.edit.boundary.points[2] | has("7"))`],
  ["unknown-keys.out.velmor", `(.edit | keys_unsorted[-4:]) == ["constructor","7","__proto__","sketches"] and .edit["__proto__"] == {"z":3} and .edit.boundary.glow == 2`],
  ["legacy-keys.out.velmor", `(.edit | has("hiddenPoiIds") or has("aiEnhanced")) | not`],
  ["schema-3.out.velmor", `.meta.schemaVersion == 2 and .edit.anchorHidden == true and .edit.rating == 5`],
  ["legacy-boundary-text.out.velmor", `(.edit.boundary | has("text") | not) and .edit.boundary.texts[0].content == "Lot 12"`],
  ["exposure-7.out.velmor", `.edit.adjustments.exposure == 4 and .edit.adjustments.contrast == -100`],
  ["crop-10px.out.velmor", `.edit.crop == null`],
  ["origin-camera-lat95.out.velmor", `.edit | has("origin") | not`],
  ["origin-drone-folder.out.velmor", `.edit.origin == {"kind":"drone"}`],
  ["origin-address-photo.out.velmor", `.edit.origin.scope == "photo" and .edit.origin.source == "folder"`],
  ["edit-versions-combined.out.velmor", `.edit.editVersions == {"sky":"/photos/.velmorant/edit-DJI_0001-sky-1.jpg","grass":"/cache/edit-paid-DJI_0001-grass.jpg"} and .edit.editVersionRefs.sky.contentHash == "h1"`],
  ["free-text-carrier.out.velmor", `.edit.boundary.id == "free-texts" and .edit.boundary.points == [] and .edit.texts == .edit.boundary.freeTexts`],
  ["auto-poi-run-outdated.out.velmor", `.edit | has("autoPoiRun") | not`],
  ["auto-poi-run-current.out.velmor", `.edit.autoPoiRun.fileUpdatedAt == .meta.updatedAt and .edit.autoPoiRun.version == 1 and .edit.autoLabelOffsets == {"a":{"x":0,"y":-60}}`],
  ["folder-values-valid.out.velmor", `.meta.profileDistance.units == "metric" and .meta.nextBoundaryStyle.glow == 1`],
  ["folder-values-unread.out.velmor", `.meta.profileDistance.distanceMeasure == "flight" and .meta.nextBoundaryStyle.stroke.width == 5000 and .meta.nextBoundaryStyle.outside.color == "\\u0001"`],
  ["folder-values-invalid.out.velmor", `.meta | has("profileDistance") or has("nextBoundaryStyle") | not`],
  ["folder-values-null.out.velmor", `.meta.profileDistance == null and .meta.nextBoundaryStyle == null and (.meta | has("profileDistance"))`],
  ["complete.out.velmor", `.edit.projectionModel == "v2" and .edit.migrationOutcome == "carried-approximate" and .edit.anchorStyle.mode == "house" and (.edit.boundary.measurements.sideOffsets | length) == 3`],
];

describe("written files", () => {
  it("exist for the cases", () => expect(WRITTEN.length).toBeGreaterThanOrEqual(20));

  it.each(WRITTEN)("%s: no byte-order mark, no final newline, the writer's key order", (file) => {
    const bytes = readFileSync(`${DIR}${file}`);
    expect([...bytes.subarray(0, 3)]).not.toEqual([0xef, 0xbb, 0xbf]);
    expect(bytes[0]).toBe(0x7b);
    expect(bytes[bytes.length - 1]).toBe(0x7d);
    expect(jq(file, ORDER_CHECK)).toBe(true);
  });

  it.each(KEPT)("%s: %s", (file, filter) => {
    expect(jq(file, filter)).toBe(true);
  });
});
