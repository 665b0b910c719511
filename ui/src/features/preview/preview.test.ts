import { describe, expect, it, vi } from "vitest";
import type { BlockMarker, FreeText } from "../../domain/photoEdit";
import { LABEL_STYLE_DEFAULTS } from "../../domain/styles";
import {
  F,
  I,
  MAX,
  MARKER_OUTLINES,
  MEASURE_CACHE_LIMIT,
  MIN,
  R,
  U,
  anchorMarkerBox,
  arrowSteps,
  backgroundOpacity,
  boundaryCommands,
  boundaryTextBoxes,
  categoryIcon,
  colourWithOpacity,
  createTextMeasurer,
  displayName,
  freeTextBoxes,
  hasVisibleText,
  labelBox,
  labelBoxShadow,
  labelColours,
  labelFont,
  markerDropShadow,
  minimalTextShadow,
  labelKind,
  markerPicture,
  pill,
  previewLegs,
  lineBox,
  textBackground,
  textEngineOf,
  type MeasurePort,
} from ".";

describe("number helpers", () => {
  it.each([
    ["I", I, [[2.9, 2], [-2.9, -2], [NaN, 0], [3e9, 2147483647], [-3e9, -2147483648]]],
    ["U", U, [[2.9, 2], [-2.9, 0], [NaN, 0], [5e9, 4294967295], [0.5, 0]]],
    ["R", R, [[2.5, 3], [-2.5, -3], [0.49999999999999994, 0], [1.4999, 1], [-0.5, -1]]],
  ] as const)("%s", (_name, fn, rows) => {
    for (const [x, want] of rows) expect(fn(x)).toBe(want);
  });

  it("MAX and MIN pass over a NaN operand", () => {
    expect(MAX(NaN, 3)).toBe(3);
    expect(MAX(3, NaN)).toBe(3);
    expect(MIN(NaN, -1)).toBe(-1);
    expect(Math.max(NaN, 3)).toBeNaN();
  });

  it("line boxes are 1.5 × size in single precision with the baseline in the middle", () => {
    const b = lineBox(15.4);
    expect(b.height).toBe(F(F(1.5) * F(15.4)));
    expect(b.baseline).toBe(b.height / 2);
  });
});

describe("pill layout rules", () => {
  const base = {
    shape: "rounded",
    k: 1,
    size: 11,
    line1: lineBox(11),
    centreX: 100,
    labelY: 200,
    textWidth: 40.37,
    line2: null,
    arrow: true,
  };
  it("any positive border is at least one whole pixel", () => {
    expect(pill({ ...base, borderWidth: 0.3, engine: "webkit" }).border).toBe(1);
    expect(pill({ ...base, borderWidth: 0, engine: "webkit" }).border).toBe(0);
  });
  it("the outer width is whole on WebKit and may be fractional on Chromium", () => {
    expect(Number.isInteger(pill({ ...base, borderWidth: 0, engine: "webkit" }).width)).toBe(true);
    expect(Number.isInteger(pill({ ...base, borderWidth: 0, engine: "blink" }).width)).toBe(false);
  });
  it("the arrow covers the rows the export fills: the label point's pixel and (t - i) either side", () => {
    for (const t of [1, 8, 9]) {
      const pts = arrowSteps(t)
        .split(" ")
        .map((p) => p.split(",").map(Number) as [number, number]);
      for (let i = 0; i < t; i++) {
        // The polygon's vertical edges crossing row i bound what it fills there.
        const xs: number[] = [];
        pts.forEach(([x0, y0], j) => {
          const [x1, y1] = pts[(j + 1) % pts.length]!;
          if (x0 === x1 && Math.min(y0, y1) <= i && Math.max(y0, y1) >= i + 1) xs.push(x0);
        });
        expect(xs.sort((a, b) => a - b), `t=${t} row ${i}`).toEqual([t - (t - i), t + (t - i) + 1]);
      }
    }
    expect(arrowSteps(0)).toBe("");
  });
});

describe("text engine", () => {
  it.each([
    [{ bridge: true, platform: "Linux x86_64", userAgent: "Mozilla/5.0 (X11; Linux) AppleWebKit" }, "webkit"],
    [{ bridge: false, platform: "MacIntel", userAgent: "" }, "webkit"],
    [{ bridge: false, platform: "", userAgent: "Mozilla/5.0 (Macintosh; Intel MAC OS X)" }, "webkit"],
    [{ bridge: false, platform: "Linux x86_64", userAgent: "Mozilla/5.0 (X11; Linux) Chrome/120" }, "blink"],
  ])("%j is %s", (clues, engine) => expect(textEngineOf(clues)).toBe(engine));
});

describe("label text", () => {
  it("shows a custom name only when it has visible text", () => {
    expect(displayName({ name: "Central Park", customName: "   " }, "webkit")).toBe("Central Park");
    expect(displayName({ name: "Central Park", customName: "\t\n" }, "blink")).toBe("Central Park");
    expect(displayName({ name: "Central Park", customName: " The park " }, "webkit")).toBe(" The park ");
    expect(hasVisibleText(undefined, "webkit")).toBe(false);
  });
});

describe("colours and kinds", () => {
  it.each([
    ["#646cff", 1, "#646cff"],
    ["#646cff", 1.5, "#646cff"],
    ["#646cff", 0.5, "#646cff80"],
    ["#646cff", -2, "#646cff00"],
    [" ABC ", 0.2, "#aabbcc33"],
    ["not a colour", 0.5, "#646cff80"],
    ["#646cff", NaN, "#646cff"],
  ])("%s at %d is %s", (colour, opacity, want) => expect(colourWithOpacity(colour, opacity)).toBe(want));

  it("reads each colour, unreadable ones as the fallback", () => {
    expect(labelColours({ bgColor: "zzz", textColor: "#FFF", borderColor: undefined })).toEqual({
      bg: "#646cff",
      text: "#ffffff",
      border: "#ffffff",
    });
  });

  it("writes shadow alphas with three decimals", () => {
    expect(labelBoxShadow(1.5, 0.5)).toBe("0 3px 12px rgba(0,0,0,0.188)");
    expect(minimalTextShadow(2, 0.333)).toBe("0 3px 6px rgba(0,0,0,0.167)");
    expect(markerDropShadow(1)).toBe("drop-shadow(0 2px 4px rgba(0,0,0,0.3))");
  });

  it("takes the background opacity when it is a number, else the opacity", () => {
    expect(backgroundOpacity({ bgOpacity: 0.4, opacity: 0.9 })).toBe(0.4);
    expect(backgroundOpacity({ bgOpacity: NaN, opacity: 0.9 })).toBe(0.9);
    expect(backgroundOpacity({ opacity: 0.7 })).toBe(0.7);
  });

  it.each([
    [{ mode: "icon", shape: "minimal" }, "icon"],
    [{ mode: "standard", shape: "minimal" }, "minimal"],
    [{ mode: "minimal", shape: "pill" }, "minimal"],
    [{ mode: "standard", shape: "pill" }, "standard"],
  ])("%j draws a %s label", (style, kind) => expect(labelKind(style)).toBe(kind));
});

describe("measuring", () => {
  function port(): MeasurePort & { span: ReturnType<typeof vi.fn>; canvas: ReturnType<typeof vi.fn> } {
    const span = vi.fn((text: string, _font: string, sizing: "none" | "auto") => text.length * 10 + (sizing === "auto" ? 1 : 0));
    const canvas = vi.fn((text: string) => text.length * 10 + 3);
    return { span, canvas, spanWidth: span, canvasWidth: canvas };
  }

  it("measures each text and font once, and empties the cache when full", () => {
    const p = port();
    const m = createTextMeasurer(p, "webkit");
    expect(m.measureText("Park", "700 11px x")).toBe(40);
    expect(m.measureText("Park", "700 11px x")).toBe(40);
    expect(m.measureText("Park", "400 11px x")).toBe(40);
    expect(p.span).toHaveBeenCalledTimes(2);
    expect(p.span).toHaveBeenCalledWith("Park", "700 11px x", "none");
    for (let i = m.size; i < MEASURE_CACHE_LIMIT; i++) m.measureText(`t${i}`, "f");
    expect(m.size).toBe(MEASURE_CACHE_LIMIT);
    m.measureText("one more", "f");
    expect(m.size).toBe(1);
    m.measureText("Park", "700 11px x");
    expect(p.span).toHaveBeenCalledTimes(MEASURE_CACHE_LIMIT + 2);
  });

  it("measures again once the page reports that fonts finished loading", () => {
    const p = port();
    const m = createTextMeasurer(p, "webkit");
    const listener = vi.fn();
    m.subscribe(listener);
    m.measureText("Park", "f");
    m.fontsLoaded();
    expect(listener).toHaveBeenCalledTimes(1);
    expect(m.generation).toBe(1);
    m.measureText("Park", "f");
    expect(p.span).toHaveBeenCalledTimes(2);
  });

  it("corrects SVG text widths on WebKit by the canvas and optical-sizing difference", () => {
    const p = port();
    const webkit = createTextMeasurer(p, "webkit");
    // span 80 + canvas of "a b  c" folded to "a b c" (5 × 10 + 3) − span with sizing 81
    expect(webkit.svgTextWidth(" a b\t\tc ", "f")).toBe(80 + 53 - 81);
    expect(p.canvas).toHaveBeenCalledWith("a b c", "f");
    webkit.svgTextWidth(" a b\t\tc ", "f");
    expect(p.canvas).toHaveBeenCalledTimes(1);
    const blink = createTextMeasurer(port(), "blink");
    expect(blink.svgTextWidth("abc", "f")).toBe(blink.measureText("abc", "f"));
  });
});

describe("boundary path", () => {
  it("rounds smooth corners with half the shorter side", () => {
    // Sides 10 (A–B), 20 (B–C) and 30 (C–A): the corners A, B, C get 5, 5 and 10.
    const cmds = boundaryCommands(
      [{ x: 0, y: 0, smooth: true }, { x: 10, y: 0, smooth: true }, { x: 30, y: 0, smooth: true }],
      1,
      1,
    );
    const radii = cmds.filter((c) => c.kind === "Q").map((c) => (c.kind === "Q" ? Math.abs(c.x - c.cx) : 0));
    expect(radii).toEqual([5, 5, 10]);
  });
});

describe("outlines and fonts", () => {
  it("uses the export's marker outlines", () => {
    expect(MARKER_OUTLINES.house).toEqual({ viewBox: [0, 0, 24, 24], d: "M12 3L2 12h3v9h6v-6h2v6h6v-9h3L12 3z" });
    expect(MARKER_OUTLINES.pin.viewBox).toEqual([0, 0, 24, 32]);
  });

  it.each([
    ["parks", "trees"],
    ["roads", "route"],
    ["unknown", "mappin"],
    [undefined, "mappin"],
    ["toString", "mappin"],
  ])("category %s shows %s", (category, icon) => expect(categoryIcon(category).name).toBe(icon));

  it("draws an unknown font id in Inter, without a name", () => {
    expect(labelFont("bundled:lora")).toEqual({ family: "'Label Lora', serif", name: "Lora" });
    expect(labelFont("custom:abc")).toEqual({ family: "'Label Inter', sans-serif", name: null });
    expect(labelFont(undefined).name).toBeNull();
  });
});

// ---- boxes, with text as wide as 0.5 × size per character

function fontSize(font: string): number {
  return Number(/ ([\d.e+-]+)px/.exec(font)![1]);
}
const measure = vi.fn((text: string, font: string) => text.length * fontSize(font) * 0.5);

describe("label boxes", () => {
  const common = { family: "'Label Inter', sans-serif", imageWidth: 2000, engine: "webkit" as const, measure };

  it("a standard label stands on its anchor, as wide as its pill", () => {
    const { box, lineWidth, legReach } = labelBox({ ...common, style: LABEL_STYLE_DEFAULTS, name: "Central Park", distanceText: "1.2km" });
    expect(box[3]).toBe(0);
    expect(box[0]).toBeCloseTo(-box[2], 9);
    // Name 12 chars at 22 px: 132; pads 24.31 each side, width rounded on WebKit.
    expect(box[2] - box[0]).toBe(R(132 + 2 * 24.31));
    // Name and distance line boxes, pads and the arrow.
    expect(-box[1]).toBeCloseTo(33 + 1.5 * F(15.4) + 2 * 14.96 + 16, 4);
    expect(lineWidth).toBe(3);
    expect(legReach).toBeNull();
  });

  it("a minimal label keeps a trailing space before its distance, and reaches less than half its text", () => {
    measure.mockClear();
    const style = { ...LABEL_STYLE_DEFAULTS, shape: "minimal" };
    const { box, legReach } = labelBox({ ...common, style, name: "Park ", distanceText: ["850m", "12 min"] });
    expect(measure).toHaveBeenCalledWith("Park\u00a0", "700 44px 'Label Inter', sans-serif");
    // 5 × 22 + gap 12 + widest distance (6 × 15.4) = 214.4, centred as 214
    // whole pixels; the box also covers the unrounded span either side.
    const E = F(F(F(110) + F(12)) + F(F(92.4)));
    expect(box[0]).toBeCloseTo(-(110 + 12 + 92.4) / 2, 4);
    expect(box[2]).toBeCloseTo(-107 + E, 4);
    expect(legReach).toBeCloseTo(E / 2 - Math.max(6, E * 0.08), 9);
  });

  it("an icon label is its circle", () => {
    const style = { ...LABEL_STYLE_DEFAULTS, mode: "icon", borderWidth: 2 };
    const { box } = labelBox({ ...common, style, name: "Park", distanceText: null });
    // k 2: diameter max(4 × 22, 62.4) = 88, radius 44, border 4.
    expect(box).toEqual([-48, -96, 48, 0]);
  });
});

describe("anchor marker box", () => {
  const base = {
    labelOffsetY: -80,
    name: "12 High Street",
    anchorStyle: { mode: "pin", showAddress: true, logoSize: 100 },
    labelStyle: LABEL_STYLE_DEFAULTS,
    family: "f",
    logoSize: null,
    imageWidth: 1000,
    engine: "webkit" as const,
    measure,
  };

  it("a pin without an address is the marker above the point", () => {
    const box = anchorMarkerBox({ ...base, anchorStyle: { ...base.anchorStyle, showAddress: false } })!;
    const m = markerPicture(false, 1, "webkit");
    expect(box).toEqual([-(m.tipX - m.pad), -(m.tipY - m.pad), m.tipX - m.pad, 0]);
    expect(box).toEqual([-12, -32, 12, 0]);
  });

  it("the address badge stands at the label offset; unknown calibration counts as calibrated", () => {
    const box = anchorMarkerBox(base)!;
    expect(box[1]).toBeLessThan(-80 - 15);
    expect(box[3]).toBe(0);
    expect(anchorMarkerBox({ ...base, calibrated: false })).toEqual([-12, -32, 12, 0]);
  });

  it.each([
    ["off", true, null],
    ["image-off", true, null],
    ["label", false, null],
    ["logo", false, null],
  ])("mode %s (calibrated %s) draws nothing", (mode, calibrated, want) => {
    expect(anchorMarkerBox({ ...base, anchorStyle: { ...base.anchorStyle, mode }, calibrated })).toBe(want);
  });

  it("a logo that cannot be read leaves the base dot", () => {
    const box = anchorMarkerBox({ ...base, anchorStyle: { ...base.anchorStyle, mode: "logo" } })!;
    expect(box[3] - box[1]).toBeLessThan(30);
    const logo = anchorMarkerBox({ ...base, anchorStyle: { ...base.anchorStyle, mode: "logo" }, logoSize: { width: 200, height: 100 } })!;
    expect(logo).toEqual([-50, -130, 50, expect.any(Number)]);
  });
});

describe("text boxes", () => {
  const text = { enabled: true, content: "Lot 7", fontSize: 20, fontId: "bundled:inter", color: "#fff", showBackground: false, bgColor: "#000", bgOpacity: 0.5, offsetX: 10, offsetY: -20, rotation: 0 };
  const marker: BlockMarker = {
    id: "b",
    points: [{ x: 0, y: 0 }, { x: 800, y: 0 }, { x: 800, y: 400 }, { x: 0, y: 400 }],
    closed: true,
    stroke: { color: "#fff", width: 2 },
    fill: { color: "#fff", opacity: 0 },
    outside: { color: "#000", opacity: 0 },
    texts: [text, { ...text, content: "" }, { ...text, showBackground: true, rotation: 90 }],
  };
  const input = { imageWidth: 800, cropAngle: 0, familyOf: () => "f", measure };

  it("stand at the centroid plus their offset, rotated less the crop's angle", () => {
    const boxes = boundaryTextBoxes(marker, input);
    expect(boxes.map((b) => b.id)).toEqual(["text-0", "text-2"]);
    expect(boxes[0]!.at).toEqual({ x: 410, y: 180 });
    // 5 chars at 20 px: 50 wide, 28 high, plus 2 around.
    expect(boxes[0]!.box).toEqual([-27, -16, 27, 16]);
    // With a background: max(50, 5 × 20 × 0.64 = 64) wide; turned a quarter.
    const turned = boxes[1]!.box.map((v) => Math.round(v * 1e9) / 1e9);
    expect(turned).toEqual([-16, -34, 16, 34]);
    const inCrop = boundaryTextBoxes(marker, { ...input, cropAngle: 90 });
    expect(inCrop[0]!.box.map((v) => Math.round(v * 1e9) / 1e9)).toEqual([-16, -27, 16, 27]);
  });

  it("an open boundary has none; free texts are named by id", () => {
    expect(boundaryTextBoxes({ ...marker, closed: false }, input)).toEqual([]);
    const free: FreeText = { id: "q1", x: 5, y: 6, content: "Hi", fontSize: 10, fontId: "x", color: "#fff", showBackground: false, bgColor: "#000", bgOpacity: 1, rotation: 0 };
    expect(freeTextBoxes([free, { ...free, id: "q2", content: "" }], input).map((b) => [b.id, b.at])).toEqual([["free-text-q1", { x: 5, y: 6 }]]);
  });
});

describe("canvas legs and text backgrounds", () => {
  it.each([
    ["straight above: no leg", { x: 100, y: 200 }, { x: 100, y: 200 }, null, null, null],
    ["one pixel up is not drawn, 1.5 is", { x: 100, y: 200 }, { x: 100.5, y: 198.5 }, null, [99.25, 198.5, 100.75, 200], null],
    ["up and across", { x: 100, y: 200 }, { x: 160, y: 150 }, null, [99.25, 150, 100.75, 200], [100, 149.25, 160, 150.75]],
    // Text 100 wide, pads max(3, 8): the leg ends 8 inside the text's near end.
    ["a minimal label ends inside its text", { x: 100, y: 200 }, { x: 200, y: 150 }, 100, [99.25, 150, 100.75, 200], [100, 149.25, 158, 150.75]],
    ["a minimal label over its dot has no across leg", { x: 100, y: 200 }, { x: 120, y: 150 }, 100, [99.25, 150, 100.75, 200], null],
  ] as const)("%s", (_name, dot, label, minimal, vertical, horizontal) => {
    const legs = previewLegs(dot, label, 1.5, 1, minimal);
    const rect = (r: { x0: number; y0: number; x1: number; y1: number } | null) => (r ? [r.x0, r.y0, r.x1, r.y1] : null);
    expect([rect(legs.vertical), rect(legs.horizontal)]).toEqual([vertical, horizontal]);
  });

  it("sizes a text background from its UTF-16 length, at least one size wide", () => {
    expect(textBackground("Lot 12", 20, 1.25)).toEqual({ width: 6 * 20 * 0.64, height: 28, radius: 5 });
    expect(textBackground("A", 20, 1).width).toBe(20);
    expect(textBackground("😀😀", 10, 1).width).toBe(4 * 10 * 0.64);
  });
});
