import { describe, expect, it } from "vitest";
import { canvasPicture, tonePreviewSource, type PictureInputs } from "./picture";

const assetUrl = (p: string) => `asset://localhost${p}`;
const base: PictureInputs = {
  photo: { base64: "first", hires_base64: "full" },
  editedBase: { action: "sky", cachePath: "/c/eb.jpg", active: true },
  tonePreview: "data:toned",
  before: false,
  assetUrl,
};

describe("canvas picture", () => {
  it.each<[string, Partial<PictureInputs>, string | null, boolean, boolean]>([
    ["tone preview first", {}, "data:toned", false, true],
    ["edited base without a preview", { tonePreview: null }, "asset://localhost/c/eb.jpg?v=eb", true, false],
    ["full-size without an active edited base", { tonePreview: null, editedBase: { action: "sky", cachePath: "/c/eb.jpg", active: false } }, "full", false, false],
    ["first picture without full-size", { tonePreview: null, editedBase: null, photo: { base64: "first", hires_base64: null } }, "first", false, false],
    ["before: full-size over preview and edited base", { before: true }, "full", false, false],
    ["before: first without full-size", { before: true, photo: { base64: "first" } }, "first", false, false],
    ["no photo", { photo: undefined }, null, false, false],
  ])("%s", (_, change, src, edited, toned) => {
    expect(canvasPicture({ ...base, ...change })).toEqual({ src, edited, toned });
  });

  it("computes the tone preview from the edited base, else full-size, else first", () => {
    expect(tonePreviewSource(base)).toBe("asset://localhost/c/eb.jpg?v=eb");
    expect(tonePreviewSource({ ...base, editedBase: null })).toBe("full");
    expect(tonePreviewSource({ ...base, editedBase: null, photo: { base64: "first" } })).toBe("first");
  });
});
