import { describe, expect, it } from "vitest";
import type { BlockMarker, BlockText, FreeText, PhotoEditState } from "../../../domain/photoEdit";
import {
  TEXT_STYLE_DEFAULTS, cleanTypedText, deleteText, freeTextId, newFreeText, newTextStyle, patchText, refAfterDelete,
  rotationFromHandle, textHitBox, type TextRef,
} from "./textRules";

const free = (id: string): FreeText => newFreeText({ x: 10, y: 20 }, TEXT_STYLE_DEFAULTS, id);

const block = (content: string): BlockText => ({
  enabled: true, content, fontSize: 16, fontId: "bundled:inter", color: "#FFFFFF", showBackground: false,
  bgColor: "#000000", bgOpacity: 0.6, offsetX: 0, offsetY: 0, rotation: 0,
});

const marker = (points: number, texts: BlockText[] = []): BlockMarker => ({
  id: "block-1", points: Array.from({ length: points }, (_, i) => ({ x: i * 10, y: i })), closed: points >= 3,
  stroke: { color: "#FFFFFF", width: 3 }, fill: { color: "#FFFFFF", opacity: 0 }, outside: { color: "#000000", opacity: 0.4 },
  texts,
});

describe("a new free text", () => {
  it("takes its id from the time and a random number below 1048576, both in base 36", () => {
    expect(freeTextId(1_700_000_000_000, () => 0)).toBe("ft-loyw3v28-0");
    expect(freeTextId(1_700_000_000_000, () => 0.999999999)).toBe(`ft-loyw3v28-${(1048575).toString(36)}`);
  });

  it("is styled like the selected text, else the last style used, else the defaults", () => {
    const selected = { ...block("x"), fontSize: 40, color: "#ff0000", fontId: "custom:abc", fontName: "Abc" };
    expect(newTextStyle(selected, { fontSize: 20, fontId: "bundled:lora" })).toEqual({
      fontSize: 40, fontId: "custom:abc", fontName: "Abc", color: "#ff0000", showBackground: false, bgColor: "#000000", bgOpacity: 0.6,
    });
    // The last style used may leave parts out: those take the defaults.
    expect(newTextStyle(null, { fontSize: 20, fontId: "bundled:lora", showBackground: true })).toEqual({
      ...TEXT_STYLE_DEFAULTS, fontSize: 20, fontId: "bundled:lora", showBackground: true,
    });
    expect(newTextStyle(null, null)).toEqual({
      fontSize: 16, fontId: "bundled:inter", color: "#FFFFFF", showBackground: false, bgColor: "#000000", bgOpacity: 0.6,
    });
    expect(newFreeText({ x: 5, y: 6 }, TEXT_STYLE_DEFAULTS, "ft-a")).toMatchObject({ content: "New text", x: 5, y: 6, rotation: 0 });
  });
});

describe("typing into a text", () => {
  it.each<[string, string, string]>([
    ["plain text and symbols stay", "456m² Lot 7 – é", "456m² Lot 7 – é"],
    ["control characters go (tab, newline, DEL, C1)", "a\tb\nc\u007fd\u0085e\u0000", "abcde"],
    ["a surrogate pair stays", "x🏠y", "x🏠y"],
    ["a lone high half goes", "x\ud83cy", "xy"],
    ["a lone low half goes", "x\udfe0y", "xy"],
    ["a high half at the end goes", "ab\ud83c", "ab"],
  ])("%s", (_name, typed, kept) => {
    expect(cleanTypedText(typed)).toBe(kept);
  });
});

describe("the hit box and the rotation handle", () => {
  it("is characters × size × 0.64 wide but never narrower than the size, 1.4 × size high", () => {
    expect(textHitBox("New text", 20)).toEqual({ width: 8 * 20 * 0.64, height: 28 });
    expect(textHitBox("A", 20)).toEqual({ width: 20, height: 28 });
    expect(textHitBox("", 10).width).toBe(10);
    // A character outside the basic plane counts once.
    expect(textHitBox("🏠🏠", 10).width).toBe(12.8);
  });

  it.each<[string, number, number, number, number]>([
    ["straight above is 0", 0, -50, 0, 0],
    ["right is 90", 50, 0, 0, 90],
    ["below is 180", 0, 50, 0, 180],
    ["left is -90", -50, 0, 0, -90],
    ["whole degrees (30.96 → 31)", 30, -50, 0, 31],
    ["half a degree rounds away from zero", Math.tan((12.5 * Math.PI) / 180) * 100, -100, 0, 13],
    ["a crop's angle turns the screen angle back", 0, -50, 10, 10],
    ["wraps past 180", -1, 50, 0, -179],
  ])("%s", (_name, dx, dy, crop, want) => {
    expect(rotationFromHandle({ x: 100, y: 100 }, { x: 100 + dx, y: 100 + dy }, crop)).toBe(want);
  });
});

describe("deleting and changing texts", () => {
  const ref = (id: string): TextRef => ({ kind: "free", id });

  it("removes the empty boundary record with the last free text, and only then", () => {
    const s: PhotoEditState = { freeTexts: [free("a"), free("b")], blockMarker: marker(0) };
    const one = deleteText(s, ref("a"));
    expect(one.blockMarker).toEqual(marker(0));
    expect(deleteText(one, ref("b"))).toEqual({ freeTexts: [], blockMarker: null });
    // A boundary with points stays, open or closed.
    expect(deleteText({ freeTexts: [free("a")], blockMarker: marker(2) }, ref("a")).blockMarker).toEqual(marker(2));
    expect(deleteText({ freeTexts: [free("a")], blockMarker: marker(4) }, ref("a")).blockMarker).toEqual(marker(4));
    // An unknown id changes nothing.
    expect(deleteText(s, ref("zz"))).toBe(s);
  });

  it("deletes a boundary text and keeps the selection on the same text", () => {
    const s: PhotoEditState = { blockMarker: marker(3, [block("a"), block("b"), block("c")]) };
    expect(deleteText(s, { kind: "boundary", index: 1 }).blockMarker!.texts.map((t) => t.content)).toEqual(["a", "c"]);
    expect(refAfterDelete({ kind: "boundary", index: 2 }, { kind: "boundary", index: 1 })).toEqual({ kind: "boundary", index: 1 });
    expect(refAfterDelete({ kind: "boundary", index: 0 }, { kind: "boundary", index: 1 })).toEqual({ kind: "boundary", index: 0 });
    expect(refAfterDelete(ref("a"), ref("a"))).toBeNull();
    expect(refAfterDelete(ref("a"), { kind: "boundary", index: 0 })).toEqual(ref("a"));
  });

  it("changes only the text named, never its id", () => {
    const s: PhotoEditState = { freeTexts: [free("a"), free("b")] };
    const out = patchText(s, ref("b"), { content: "Lot 7", id: "other" } as Partial<FreeText>);
    expect(out.freeTexts!.map((t) => [t.id, t.content])).toEqual([["a", "New text"], ["b", "Lot 7"]]);
    expect(patchText(s, ref("gone"), { content: "x" })).toBe(s);
  });
});
