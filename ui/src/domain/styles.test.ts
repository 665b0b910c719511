import { describe, expect, it } from "vitest";
import { BUNDLED_FONTS, FALLBACK_LABEL_COLOUR, LABEL_STYLE_DEFAULTS, labelFontId, readColour, repairLabelColours } from "./styles";
import { sameOrigin } from "./origin";
import type { ShootOrigin } from "./photoEdit";

describe("readColour", () => {
  it.each([
    ["#646CFF", "#646cff"],
    ["646cff", "#646cff"],
    ["  #ABC \n", "#aabbcc"],
    ["abcd", "#aabbcc"],
    ["#11223344", "#112233"],
    ["\f\r\t#fff", "#ffffff"],
    ["#12345", null],
    ["#1234567", null],
    ["##fff", null],
    ["#ggg", null],
    ["red", null],
    ["rgb(1,2,3)", null],
    ["", null],
    ["#", null],
    ["\u00a0#fff", null],
    [12, null],
    [null, null],
  ])("%j reads as %j", (text, colour) => expect(readColour(text)).toBe(colour));
});

describe("repairLabelColours", () => {
  it("replaces only the unreadable colours and names them", () => {
    const style = { bgColor: "teal", textColor: "#FFF", borderColor: "#12345", fontSize: 12 };
    const { style: out, repaired } = repairLabelColours(style);
    expect(out).toEqual({ bgColor: FALLBACK_LABEL_COLOUR, textColor: "#FFF", borderColor: FALLBACK_LABEL_COLOUR, fontSize: 12 });
    expect(repaired).toEqual(["bgColor", "borderColor"]);
    expect(repairLabelColours({ fontSize: 12 })).toEqual({ style: { fontSize: 12 }, repaired: [] });
    expect(style.bgColor).toBe("teal");
  });

  it("gives a readable style back as it is", () => {
    const style = { ...LABEL_STYLE_DEFAULTS };
    expect(repairLabelColours(style)).toEqual({ style, repaired: [] });
    expect(repairLabelColours(style).style).toBe(style);
  });
});

describe("labelFontId", () => {
  it.each([
    [{ fontId: "custom:0011223344556677", fontFamily: "'Lora', serif" }, "custom:0011223344556677"],
    [{ fontFamily: "'Playfair Display', serif" }, "bundled:playfair"],
    [{ fontFamily: "JetBrains Mono" }, "bundled:jetbrains-mono"],
    [{ fontFamily: "'Comic Sans MS'" }, "bundled:inter"],
    [{}, "bundled:inter"],
  ])("%j uses %s", (style, id) => expect(labelFontId(style)).toBe(id));

  it("lists the six bundled faces with Inter first", () => {
    expect(BUNDLED_FONTS.map((f) => f.name)).toEqual(["Inter", "Plus Jakarta Sans", "Manrope", "Playfair Display", "Lora", "JetBrains Mono"]);
  });
});

describe("sameOrigin", () => {
  const camera = (lat: number, lon: number, extra = {}): ShootOrigin => ({ kind: "camera", lat, lon, ...extra });
  const address = (placeId?: string, name = "A"): ShootOrigin => ({ kind: "address", lat: 1, lon: 2, name, address: "", ...(placeId === undefined ? {} : { placeId }) });
  it.each([
    [{ kind: "drone" }, { kind: "drone", scope: "photo" }, true],
    [camera(1, 2, { from: "top" }), camera(1, 2, { from: "crossing" }), true],
    [camera(1, 2), camera(1, 2.000001), false],
    [address("p", "Home"), address("p", "House"), true],
    [address(), address(""), true],
    [address("p"), address(), false],
    [address("p"), camera(1, 2), false],
    [{ kind: "drone" }, null, false],
    [null, undefined, true],
  ] as [ShootOrigin | null, ShootOrigin | null | undefined, boolean][])("%j and %j: %s", (a, b, same) => {
    expect(sameOrigin(a, b)).toBe(same);
    expect(sameOrigin(b, a)).toBe(same);
  });
});
