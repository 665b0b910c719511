import { describe, expect, it } from "vitest";
import { useFontLibrary } from "../../state/libraries";
import { sidecarFontName } from "./sidecars";

describe("the font names a sidecar records", () => {
  it("come from the bundled faces and from the font library, under a custom font's current name", () => {
    const font = { id: "custom:abc123", name: "Harbour Sans", family: "vf-abc123", filename: "harbour.ttf", addedAt: 1 };
    useFontLibrary.setState({ customFonts: [font] });
    expect(sidecarFontName("custom:abc123")).toBe("Harbour Sans");
    useFontLibrary.setState({ customFonts: [{ ...font, name: "Harbour Display" }] });
    expect(sidecarFontName("custom:abc123")).toBe("Harbour Display");
    expect(sidecarFontName("bundled:inter")).toBe("Inter");
    expect(sidecarFontName("custom:gone")).toBeUndefined();
  });
});
