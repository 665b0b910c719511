// @vitest-environment node
import { describe, expect, it } from "vitest";
import { dateTokens, distinctOutputNames, exportOutputFolder, exportOutputName } from "./naming";

const tokens = dateTokens(new Date(2025, 11, 6, 9, 5, 59));

describe("exportOutputName", () => {
  it.each([
    ["the default pattern", "{original}_velmorant", "/shoot/DJI_0001.JPG", 0, "jpeg", "DJI_0001_velmorant.jpg"],
    ["a DNG keeps its kind in the name", "{original}_velmorant", "/shoot/DJI_0001.DNG", 0, "jpeg", "DJI_0001_DNG_velmorant.jpg"],
    ["a lower-case dng too", "{original}", "/shoot/a.dng", 0, "jpeg", "a_DNG.jpg"],
    ["PNG output", "{original}_velmorant", "/shoot/DJI_0001.JPG", 0, "png", "DJI_0001_velmorant.png"],
    ["the 12th photo", "{n}", "/s/a.jpg", 11, "jpeg", "012.jpg"],
    ["the 1000th photo", "{n}", "/s/a.jpg", 999, "jpeg", "1000.jpg"],
    ["every token, each as often as it appears", "{original}-{n}-{date}-{time}-{original}", "/s/x.y.tif", 0, "jpeg", "x.y-001-20251206-0905-x.y.jpg"],
    ["only the last extension goes", "{original}", "/s/archive.tar.gz", 0, "jpeg", "archive.tar.jpg"],
    ["nothing left of the name: image", "{original}", "/s/.jpg", 0, "jpeg", "image.jpg"],
    ["a backslash is part of the name here", "{original}", "/s/a\\b.jpg", 0, "jpeg", "a\\b.jpg"],
    ["a pattern without tokens", "export", "/s/a.jpg", 4, "jpeg", "export.jpg"],
    ["unknown tokens and unsafe text are left for the native check", "{N}/../{x}", "/s/a.jpg", 0, "jpeg", "{N}/../{x}.jpg"],
  ] as const)("%s", (_name, pattern, path, index, format, want) => {
    expect(exportOutputName(pattern, path, index, format, tokens)).toBe(want);
  });

  it("date tokens come from the local clock, zero-padded", () => {
    expect(dateTokens(new Date(2026, 0, 2, 23, 7))).toEqual({ date: "20260102", time: "2307" });
  });
});

describe("exportOutputFolder", () => {
  it.each([
    ["the output folder", { sameFolder: false, outputDir: "/out", subfolder: "" }, "/shoot/a.jpg", "/out"],
    ["with a subfolder", { sameFolder: false, outputDir: "/out", subfolder: "web" }, "/shoot/a.jpg", "/out/web"],
    ["beside the photo", { sameFolder: true, outputDir: "/out", subfolder: "" }, "/shoot/day 1/a.jpg", "/shoot/day 1"],
    ["beside the photo, a backslash is no separator", { sameFolder: true, outputDir: "", subfolder: "x" }, "/s/a\\b.jpg", "/s/x"],
  ] as const)("%s", (_name, location, path, want) => {
    expect(exportOutputFolder(location, path)).toBe(want);
  });
});

describe("distinctOutputNames", () => {
  const out = (dir: string, name: string) => ({ dir, name });

  it("under rename the names go as they are (the native side reserves them)", () => {
    const same = [out("/o", "x.jpg"), out("/o", "x.jpg")];
    expect(distinctOutputNames(same, "rename")).toEqual(["x.jpg", "x.jpg"]);
  });

  it.each(["overwrite", "skip"] as const)("under %s no two photos of a request share a file", (policy) => {
    const names = distinctOutputNames(
      [out("/o", "x.jpg"), out("/o", "x.jpg"), out("/o", "x_1.jpg"), out("/o", "x.jpg"), out("/p", "x.jpg"), out("/o", "noext"), out("/o", "noext")],
      policy,
    );
    // x_1.jpg belongs to the third photo, so the second takes x_2.jpg; another folder is free.
    expect(names).toEqual(["x.jpg", "x_2.jpg", "x_1.jpg", "x_3.jpg", "x.jpg", "noext", "noext_1"]);
  });
});
