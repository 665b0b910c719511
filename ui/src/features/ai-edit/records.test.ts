// @vitest-environment node
import { describe, expect, it } from "vitest";
import { editKey, folderNameOf, isValidResultBody, pathHash, resultStem, TRANSFORMS } from "./records";

describe("result stem", () => {
  // Expected digits computed independently in Python:
  //   h = 5381; for each UTF-16LE code unit c: h = (h * 33 + c) & 0xFFFFFFFF
  it.each([
    ["/a.jpg", "a-7c77ce64"],
    ["/photos/DJI_0001.JPG", "DJI_0001-87cb98a6"],
    ["/home/ana/Fotos/Årsmöte/bild.tar.gz.jpeg", "bild.tar.gz-55cf070d"],
    ["/tmp/写真/空撮.dng", "空撮-f84b04aa"],
    // astral characters count as two code units each
    ["/x/🚁 drone/pic😀.png", "pic😀-00c4594c"],
    ["/noext/README", "README-01c510ff"],
    ["/dir.v2/file", "file-5ca1fbd8"],
  ])("%s → %s", (path, stem) => {
    expect(resultStem(path)).toBe(stem);
  });

  it("pads the hash to 8 lowercase digits", () => {
    expect(pathHash("")).toBe("00001505");
  });
});

describe("records", () => {
  it("names the four transforms in order", () => {
    expect(TRANSFORMS.map((t) => [t.action, t.label])).toEqual([
      ["enhance", "Enhance"],
      ["perfect_sky", "Blue Sky"],
      ["golden_hour", "Golden Hour"],
      ["day_to_dusk", "Day to Dusk"],
    ]);
    expect(editKey("/f/a.jpg", "enhance")).toBe("/f/a.jpg::enhance");
  });

  const body = (size: number, b0 = 0xff, b1 = 0xd8) => {
    const b = new Uint8Array(size);
    b[0] = b0;
    b[1] = b1;
    return b;
  };
  it.each([
    ["a JPEG over 50,000 bytes", body(50_001), true],
    ["exactly 50,000 bytes", body(50_000), false],
    ["a cut-off download (30,000 bytes)", body(30_000), false],
    ["a large PNG", body(80_000, 0x89, 0x50), false],
    ["a large error page", new TextEncoder().encode("<html>" + " ".repeat(60_000)), false],
  ])("%s is a result: %s", (_, bytes, valid) => {
    expect(isValidResultBody(bytes)).toBe(valid);
  });

  it("names a photo's folder", () => {
    expect(folderNameOf("/home/ana/Shoot 1/a.jpg")).toBe("Shoot 1");
    expect(folderNameOf("/a.jpg")).toBe("");
  });
});
