import { describe, expect, it } from "vitest";
import { customFontCss, customFontFamily } from "../../domain/customFonts";
import type { PhotoEditState } from "../../domain/photoEdit";
import { useFontLibrary } from "../../state/libraries";
import { labelFont } from "../preview";
import { carriesFont, profileFingerprint, type Profile } from "../profiles";
import { freeProfileName, importedProfileId, mergeFavorites, mergeProfiles, resolveConflicts } from "./importMerge";
import { libraryJsonText, profileBundleFileName, readLibraryJson } from "./libraryJson";
import { collectFontUses, findMissing, missingCardTexts, missingLogLine, type FontUse } from "./missingAssets";

const profile = (name: string, extra: Partial<Profile> = {}): Profile => ({
  id: `custom-${name}`,
  name,
  style: { bgColor: "#112233", showArrow: true, fontSize: 14 },
  anchorStyle: { mode: "pin" },
  updatedAt: 1,
  ...extra,
});

describe("custom font family names", () => {
  it.each([
    ["custom:0123456789abcdef", "VelmorantCustom-0123456789abcdef"],
    ["custom:ab cd/ef.gh'ij", "VelmorantCustom-ab_cd_ef_gh_ij"],
    ["custom:Ab_9-zé", "VelmorantCustom-Ab_9-z_"],
    // Only a leading prefix is dropped.
    ["xcustom:12", "VelmorantCustom-xcustom_12"],
  ])("%s → %s", (id, family) => {
    expect(customFontFamily(id)).toBe(family);
    expect(customFontCss(id)).toBe(`'${family}', sans-serif`);
  });
});

describe("font lookup", () => {
  it("gives a listed custom font its family and name, an unlisted one Inter without a name", () => {
    useFontLibrary.setState({ customFonts: [{ id: "custom:00ff", name: "Brand Bold", family: "Brand", filename: "00ff.ttf", addedAt: 1 }] });
    expect(labelFont("custom:00ff")).toEqual({ family: "'VelmorantCustom-00ff', sans-serif", name: "Brand Bold" });
    expect(labelFont("custom:0123")).toEqual({ family: labelFont("bundled:inter").family, name: null });
    expect(labelFont("bundled:lora").name).toBe("Lora");
    useFontLibrary.setState({ customFonts: [] });
  });
});

describe("library.json", () => {
  it("writes the keys in order and showPin false in place, after showArrow, or last", () => {
    const text = libraryJsonText({
      favorites: [],
      profiles: [
        profile("has", { style: { a: 1, showPin: true, showArrow: true, z: 2 } }),
        profile("arrow", { style: { a: 1, showArrow: false, z: 2 } }),
        profile("none", { style: { a: 1, z: 2 } }),
      ],
      exportPresets: [],
      defaultLogoId: null,
    });
    const doc = JSON.parse(text) as { profiles: Profile[] } & Record<string, unknown>;
    expect(Object.keys(doc)).toEqual(["version", "favorites", "profiles", "exportPresets", "defaultLogoId"]);
    expect(doc.version).toBe(1);
    expect(doc.profiles.map((p) => Object.entries(p.style))).toEqual([
      [["a", 1], ["showPin", false], ["showArrow", true], ["z", 2]],
      [["a", 1], ["showArrow", false], ["showPin", false], ["z", 2]],
      [["a", 1], ["z", 2], ["showPin", false]],
    ]);
  });

  it("reads back without showPin, empty text as no settings, and refuses text that is not an object", () => {
    const back = readLibraryJson(
      JSON.stringify({
        profiles: [{ id: "p", name: "P", style: { showArrow: true, showPin: false } }, { id: "broken" }],
        favorites: [{ key: "ll:1,2", name: "x" }, 5],
        exportPresets: [{ id: "e", name: "E" }],
        defaultLogoId: "abc",
      }),
    );
    expect(back.profiles).toEqual([{ id: "p", name: "P", style: { showArrow: true } }]);
    expect(back.favorites).toHaveLength(1);
    expect(back.defaultLogoId).toBe("abc");
    expect(readLibraryJson("")).toEqual({ favorites: [], profiles: [], exportPresets: [], defaultLogoId: null });
    expect(() => readLibraryJson("[1]")).toThrow();
    expect(() => readLibraryJson("{not json")).toThrow();
  });

  it.each([
    ["Sunset", "Sunset.zip"],
    ['a/b\\c:d*e?f"g<h>i|j', "a_b_c_d_e_f_g_h_i_j.zip"],
    ["x//::y", "x_y.zip"],
    ["  /Beach/  ", "_Beach_.zip"],
    ["   ", "profile.zip"],
    ["", "profile.zip"],
  ])("profile bundle name of %j is %j", (name, file) => {
    expect(profileBundleFileName(name)).toBe(file);
  });
});

describe("profile fingerprint and font rule", () => {
  it("ignores names, ids, key order, showPin and the order of category lists", () => {
    const a = profile("A", { searchCategories: ["parks", "schools", "parks"], logoId: "L" });
    const b: Profile = {
      name: "B",
      id: "other",
      logoId: "L",
      searchCategories: ["schools", "parks"],
      anchorStyle: { mode: "pin" },
      style: { fontSize: 14, showPin: false, showArrow: true, bgColor: "#112233" },
      updatedAt: 99,
    };
    expect(profileFingerprint(b)).toBe(profileFingerprint(a));
    for (const change of [{ logoId: "M" }, { style: { ...a.style, fontSize: 15 } }, { pois: [] }, { shadow: { mode: "glow" } }])
      expect(profileFingerprint({ ...a, ...change })).not.toBe(profileFingerprint(a));
  });

  it.each([
    [{ fontId: "custom:1", updatedAt: 5 }, true],
    [{ isBuiltIn: true, updatedAt: 5 }, true],
    [{}, true],
    [{ updatedAt: 5 }, false],
  ])("carriesFont(%j) is %s", (p, expected) => {
    expect(carriesFont(p)).toBe(expected);
  });
});

describe("import merge", () => {
  let seq = 0;
  const newId = () => `new-${++seq}`;

  it("keeps the first 100 profiles: 95 stored and the first 5 of 10 new", () => {
    const stored = Array.from({ length: 95 }, (_, i) => profile(`S${i}`));
    const incoming = Array.from({ length: 10 }, (_, i) => profile(`N${i}`));
    const { profiles, conflicts } = mergeProfiles(stored, incoming, newId);
    expect(profiles).toHaveLength(100);
    expect(profiles.slice(95).map((p) => p.name)).toEqual(["N0", "N1", "N2", "N3", "N4"]);
    expect(conflicts).toEqual([]);
  });

  it("passes over a same-named equal profile, holds a different one as a conflict, renumbers a taken id", () => {
    const stored = [profile("Sunset", { id: "custom-1" }), profile("Dawn", { id: "custom-2" })];
    const incoming = [
      profile("Sunset", { id: "elsewhere" }),
      profile("Dawn", { id: "custom-2", fontId: "custom:ab" }),
      profile("Noon", { id: "custom-1" }),
    ];
    const { profiles, conflicts } = mergeProfiles(stored, incoming, () => "custom-1700000000000-a1b");
    expect(profiles.map((p) => [p.id, p.name])).toEqual([
      ["custom-1", "Sunset"],
      ["custom-2", "Dawn"],
      ["custom-1700000000000-a1b", "Noon"],
    ]);
    expect(conflicts).toEqual([{ incoming: incoming[1], storedId: "custom-2", choice: "update" }]);
  });

  it("resolves conflicts: original keeps, update replaces under the stored id, both adds a free name", () => {
    const stored = [profile("Sunset", { id: "s1" }), profile("Sunset (2)", { id: "s2" }), profile("Dawn", { id: "d" })];
    const incomingSunset = profile("Sunset", { id: "x", fontId: "custom:ff" });
    const incomingDawn = profile("Dawn", { id: "y", logoId: "L" });
    const out = resolveConflicts(
      stored,
      [
        { incoming: incomingSunset, storedId: "s1", choice: "both" },
        { incoming: incomingDawn, storedId: "d", choice: "update" },
        { incoming: profile("Sunset (2)", { id: "z", logoId: "Q" }), storedId: "s2", choice: "original" },
      ],
      () => "n1",
    );
    expect(out.map((p) => [p.id, p.name])).toEqual([
      ["s1", "Sunset"],
      ["s2", "Sunset (2)"],
      ["d", "Dawn"],
      ["n1", "Sunset (3)"],
    ]);
    expect(out[2]!.logoId).toBe("L");
    expect(out[1]!.logoId).toBeUndefined();
    expect(freeProfileName("Dusk", stored)).toBe("Dusk");
  });

  it("adds starred places by key only once and makes import ids of the expected shape", () => {
    const f = (key: string, name = key) => ({ key, name, lat: 0, lon: 0, address: "", addedAt: 0 });
    expect(mergeFavorites([f("a")], [f("a", "other"), f("b"), f("b", "again")]).map((x) => x.name)).toEqual(["a", "b"]);
    const rnd = [0, 0.5, 0.999];
    expect(importedProfileId(1700000000123, () => rnd.shift()!)).toBe("custom-1700000000123-0iz");
  });
});

describe("missing assets", () => {
  const text = (fontId: string, fontName?: string) => ({ fontId, fontName, content: "x" });
  const edits = {
    "/p/a.jpg": { blockMarker: { texts: [text("custom:1111111111111111", "Brand Sans"), text("bundled:inter")] } },
    "/p/b.jpg": { freeTexts: [text("custom:1111111111111111"), text("custom:2222222222222222")] },
  } as unknown as Record<string, PhotoEditState>;

  it("collects where each custom font is used and what is missing", () => {
    const uses = collectFontUses({ fontId: "custom:3333333333333333" }, edits);
    expect(uses).toEqual([
      { id: "custom:3333333333333333", name: null, places: ["label style (global)"] },
      { id: "custom:1111111111111111", name: "Brand Sans", places: ["boundary text · a.jpg", "free text · b.jpg"] },
      { id: "custom:2222222222222222", name: null, places: ["free text · b.jpg"] },
    ]);
    const m = findMissing(uses, ["custom:2222222222222222"], "deadbeefdeadbeef00", ["other"]);
    expect(m.fonts.map((f) => f.id)).toEqual(["custom:3333333333333333", "custom:1111111111111111"]);
    expect(missingLogLine(m)).toBe('[MissingAssets] 2 font(s) missing, anchor logo "deadbeefdeadbeef00" missing.');
    expect(missingLogLine({ fonts: m.fonts, logoId: null })).toBe("[MissingAssets] 2 font(s) missing.");
    expect(findMissing(uses, uses.map((u) => u.id), "L", ["L"])).toEqual({ fonts: [], logoId: null });
  });

  it("writes the card: at most three fonts, their place or count, the rest and the logo", () => {
    const font = (n: number, places: number, name: string | null = null): FontUse => ({
      id: `custom:${String(n).repeat(16)}`,
      name,
      places: Array.from({ length: places }, (_, i) => `free text · ${i}.jpg`),
    });
    const card = missingCardTexts({ fonts: [font(1, 1, "Brand"), font(2, 3), font(3, 1), font(4, 1), font(5, 2)], logoId: "0123456789abcdefXYZ" });
    expect(card.title).toBe("Missing assets on this device");
    expect(card.fontsHeading).toBe("Fonts (5):");
    expect(card.fonts).toEqual([
      { label: "Brand", where: " — free text · 0.jpg" },
      { label: "222222222222…", where: " — used in 3 places" },
      { label: "333333333333…", where: " — free text · 0.jpg" },
    ]);
    expect(card.more).toBe("…and 2 more");
    expect(card.logo).toEqual({ prefix: "Anchor logo: ", id: "0123456789abcd…", suffix: " not found locally" });
    const onlyLogo = missingCardTexts({ fonts: [], logoId: "x" });
    expect([onlyLogo.fontsHeading, onlyLogo.more, onlyLogo.fonts]).toEqual([null, null, []]);
  });
});
