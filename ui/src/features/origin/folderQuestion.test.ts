import { describe, expect, it } from "vitest";
import { createRunMemory, mayAsk, type QuestionConditions } from "./folderQuestion";
import { questionText, sourceSentence } from "./questionTexts";

const ready: QuestionConditions = {
  flightData: true,
  offline: false,
  sidecarsRead: true,
  folderHasOrigin: false,
  isSample: false,
  somePhotoWithoutOwn: true,
  hasNearPoint: true,
  walkthroughRunning: false,
  decidedThisRun: false,
  localSession: false,
};

describe("when a folder is asked", () => {
  it("asks when every condition holds", () => expect(mayAsk(ready)).toBe(true));
  it.each<[keyof QuestionConditions]>([
    ["flightData"], ["offline"], ["sidecarsRead"], ["folderHasOrigin"], ["isSample"], ["somePhotoWithoutOwn"],
    ["hasNearPoint"], ["walkthroughRunning"], ["decidedThisRun"], ["localSession"],
  ])("not when %s is turned", (key) => {
    expect(mayAsk({ ...ready, [key]: !ready[key] })).toBe(false);
  });
});

describe("the question's words", () => {
  const address = { formatted: "12 Main St, Town", name: "12 Main St", placeId: "p", lat: 1, lon: 2 };
  it("names a unit the provider does not know", () => {
    expect(questionText({ ok: true, match: "same", text: "x", address, distanceM: 0 })).toBe("Was this shoot at 12 Main St, Town?");
    expect(questionText({ ok: true, match: "building", unit: "4B", text: "x", address, distanceM: 0 })).toBe(
      "Google has no record of unit 4B here. Was this shoot at 12 Main St, Town?",
    );
  });

  it.each([
    [undefined, "Found in this folder's name."],
    [{ kind: "folder" } as const, "Found in this folder's name."],
    [{ kind: "parent" } as const, "Found in the name of the folder above this one."],
    [{ kind: "files", photos: 1, of: 1 } as const, "Found in the photo's name."],
    [{ kind: "files", photos: 3, of: 3 } as const, "Found in the names of all 3 photos."],
    [{ kind: "files", photos: 1, of: 3 } as const, "Found in the name of 1 of the 3 photos."],
    [{ kind: "files", photos: 2, of: 5 } as const, "Found in the names of 2 of the 5 photos."],
  ])("source %j", (source, want) => expect(sourceSentence(source)).toBe(want));
});

describe("the run's memory of decided folders", () => {
  const a = { path: "/f/a.jpg", captureTime: "2024:05:01 10:00:00", fileSize: 100 };
  const b = { path: "/f/b.jpg", captureTime: "2024:05:01 10:01:00", fileSize: 200 };
  const origin = { kind: "drone" } as const;

  it.each([
    ["the same photos", [a, b], origin],
    ["fewer photos", [a], origin],
    ["a new photo", [a, b, { ...b, path: "/f/c.jpg" }], null],
    ["a photo replaced by another file of the same name", [a, { ...b, fileSize: 201 }], null],
    ["a photo taken again", [a, { ...b, captureTime: null }], null],
  ])("reopened with %s", (_name, photos, want) => {
    const m = createRunMemory();
    m.remember("/f", origin, [a, b]);
    expect(m.recall("/f", photos)).toEqual(want);
    expect(m.recall("/g", photos)).toBeNull();
  });
});
