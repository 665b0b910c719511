// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  isTrustedResultPath,
  relativeToPhotoFolder,
  resolveAgainstPhotoFolder,
  resolveEditResult,
  resolveEdits,
  type ResolvePorts,
} from "./index";

describe("the relative form of a result path", () => {
  it.each([
    ["/shoot/a.jpg", "/shoot/.velmorant/edit-a-sky-1.jpg", ".velmorant/edit-a-sky-1.jpg"],
    ["/shoot/a.jpg", "/shoot/b.jpg", "b.jpg"],
    ["/shoot/a.jpg", "/shoot/x/y/z.jpg", "x/y/z.jpg"],
    ["C:\\shoot\\a.jpg", "C:\\shoot\\.velmorant\\e.jpg", ".velmorant/e.jpg"],
    // Refused: outside the folder, a look-alike folder, empty, "." or ".." segments.
    ["/shoot/a.jpg", "/cache/edit-paid-a-sky.jpg", undefined],
    ["/shoot/a.jpg", "/shooting/b.jpg", undefined],
    ["/shoot/a.jpg", "/shoot/", undefined],
    ["/shoot/a.jpg", "/shoot//b.jpg", undefined],
    ["/shoot/a.jpg", "/shoot/./b.jpg", undefined],
    ["/shoot/a.jpg", "/shoot/x/../b.jpg", undefined],
    ["a.jpg", "/shoot/b.jpg", undefined],
    // A backslash is part of a file name here: no relative form that could point elsewhere.
    ["/shoot/a.jpg", "/shoot/x\\..\\b.jpg", undefined],
    ["/sh\\oot/a.jpg", "/sh\\oot/b.jpg", "b.jpg"],
  ])("of %s and %s is %s", (photo, file, rel) => {
    expect(relativeToPhotoFolder(photo, file)).toBe(rel);
  });
});

describe("resolving a relative path against the photo", () => {
  it.each([
    ["/shoot/a.jpg", ".velmorant/e.jpg", "/shoot/.velmorant/e.jpg"],
    ["/shoot/a.jpg", "b.jpg", "/shoot/b.jpg"],
    ["C:\\shoot\\a.jpg", ".velmorant/e.jpg", "C:\\shoot\\.velmorant\\e.jpg"],
    ["/sh\\oot/a.jpg", "b.jpg", "/sh\\oot/b.jpg"],
    ["/shoot/a.jpg", "../etc/passwd", undefined],
    ["/shoot/a.jpg", "./b.jpg", undefined],
    ["/shoot/a.jpg", "x//b.jpg", undefined],
    ["/shoot/a.jpg", "/etc/passwd", undefined],
    ["/shoot/a.jpg", "", undefined],
    ["/shoot/a.jpg", "..\\..\\b.jpg", undefined],
    ["/shoot/a.jpg", "C:/b.jpg", undefined],
    ["/shoot/a.jpg", "x/b:c.jpg", undefined],
    ["a.jpg", "b.jpg", undefined],
  ])("%s + %s = %s", (photo, rel, path) => {
    expect(resolveAgainstPhotoFolder(photo, rel)).toBe(path);
  });
});

describe("stored absolute result paths", () => {
  it.each([
    ["/shoot/.velmorant/edit-a-sky-1.jpg", true],
    ["/shoot/.velmorant/sub/e.jpg", true],
    ["/home/u/.cache/velmorant/edit-paid-a-sky.jpg", true],
    ["/shoot/a-edited.jpg", false],
    ["/shoot/.velmorant/../secret.jpg", false],
    ["/shoot/.velmorantx/e.jpg", false],
    ["/home/u/.cache/velmorant-other/e.jpg", false],
    ["/etc/passwd", false],
    [".velmorant/e.jpg", false],
    ["/shoot/.velmorant/", false],
  ])("%s is trusted: %s", (path, trusted) => {
    expect(isTrustedResultPath("/shoot/a.jpg", path, "/home/u/.cache/velmorant/")).toBe(trusted);
  });

  it("trusts only the photo folder's results while the cache folder is not known", () => {
    expect(isTrustedResultPath("/shoot/a.jpg", "/home/u/.cache/velmorant/e.jpg", null)).toBe(false);
    expect(isTrustedResultPath("/shoot/a.jpg", "/shoot/.velmorant/e.jpg", null)).toBe(true);
  });
});

function ports(existing: string[], photoPath = "/shoot/a.jpg"): ResolvePorts & { asked: string[] } {
  const asked: string[] = [];
  return {
    photoPath,
    cacheDir: "/cache",
    asked,
    pathExists: async (p) => {
      asked.push(p);
      if (p === "/fails") throw new Error("Permission denied (os error 13)");
      return existing.includes(p);
    },
  };
}

describe("resolving an edit result", () => {
  it.each([
    ["the stored path exists", "/shoot/.velmorant/e.jpg", ".velmorant/e.jpg", ["/shoot/.velmorant/e.jpg"], "/shoot/.velmorant/e.jpg"],
    ["the stored path is gone, the fitting reference is found", "/old/shoot/.velmorant/e.jpg", ".velmorant/e.jpg", ["/shoot/.velmorant/e.jpg"], "/shoot/.velmorant/e.jpg"],
    ["the reference names another file", "/old/.velmorant/e.jpg", ".velmorant/other.jpg", ["/shoot/.velmorant/other.jpg"], undefined],
    ["no stored path: any reference fits", undefined, ".velmorant/e.jpg", ["/shoot/.velmorant/e.jpg"], "/shoot/.velmorant/e.jpg"],
    ["nothing exists", "/shoot/.velmorant/e.jpg", ".velmorant/e.jpg", [], undefined],
    ["an untrusted stored path that exists is not used", "/etc/e.jpg", undefined, ["/etc/e.jpg"], undefined],
    ["an untrusted stored path, a fitting reference in the folder", "/etc/e.jpg", "e.jpg", ["/etc/e.jpg", "/shoot/e.jpg"], "/shoot/e.jpg"],
    ["a reference that climbs out is refused", undefined, "../e.jpg", ["/e.jpg"], undefined],
    ["a failing existence check counts as absent", "/fails", undefined, [], undefined],
    ["an empty stored path is no path: any reference fits", "", ".velmorant/e.jpg", ["/shoot/.velmorant/e.jpg"], "/shoot/.velmorant/e.jpg"],
  ])("%s", async (_name, stored, relPath, existing, expected) => {
    expect(await resolveEditResult(ports(existing), stored, relPath)).toBe(expected);
  });

  it("does not look up the same path twice", async () => {
    const p = ports([]);
    await resolveEditResult({ ...p, photoPath: "/shoot/a.jpg" }, "/shoot/.velmorant/e.jpg", ".velmorant/e.jpg");
    expect(p.asked).toEqual(["/shoot/.velmorant/e.jpg"]);
  });
});

describe("resolving a document's edit results", () => {
  it("keeps what stayed unresolved, and only the references that fit", async () => {
    const r = await resolveEdits(
      ports(["/shoot/.velmorant/sky.jpg", "/shoot/.velmorant/grass.jpg"]),
      { action: "sky", cachePath: "/elsewhere/sky.jpg", active: true, relPath: ".velmorant/sky.jpg" },
      { grass: "/shoot/.velmorant/grass.jpg", dusk: "/gone/.velmorant/dusk.jpg", fog: "/gone/fog.jpg" },
      { dusk: { relPath: ".velmorant/dusk.jpg", contentHash: "h" }, fog: { relPath: "other.jpg" }, rain: { relPath: ".velmorant/rain.jpg" } },
    );
    expect(r.editedBase).toEqual({ action: "sky", cachePath: "/shoot/.velmorant/sky.jpg", active: true, relPath: ".velmorant/sky.jpg" });
    // The edited base adds its own path as the version of its action.
    expect({ ...r.editVersions }).toEqual({ grass: "/shoot/.velmorant/grass.jpg", sky: "/shoot/.velmorant/sky.jpg" });
    expect(JSON.parse(JSON.stringify(r.unresolved))).toEqual({
      editVersions: { dusk: "/gone/.velmorant/dusk.jpg", fog: "/gone/fog.jpg" },
      editVersionRefs: { dusk: { relPath: ".velmorant/dusk.jpg", contentHash: "h" }, rain: { relPath: ".velmorant/rain.jpg" } },
    });
  });

  it("keeps an edited base that is not found; one whose action's version is found takes that path", async () => {
    const base = { action: "sky", cachePath: "/gone/sky.jpg", active: true };
    const lost = await resolveEdits(ports([]), base, undefined, undefined);
    expect(lost).toEqual({ unresolved: { editedBase: base } });
    const moved = await resolveEdits(ports(["/shoot/.velmorant/sky-2.jpg"]), base, { sky: "/shoot/.velmorant/sky-2.jpg" }, undefined);
    expect(moved.editedBase).toEqual({ ...base, cachePath: "/shoot/.velmorant/sky-2.jpg" });
    expect(moved.unresolved).toBeUndefined();
  });
});
