// @vitest-environment node
// The preview's label geometry against the vector file the export's own tests
// write: every single-precision value must be the same number exactly.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { formatLabelDistance } from "../../domain/formats";
import { boundaryPath } from "./boundaryPath";
import type { TextEngine } from "./engine";
import {
  addressBadge,
  anchorDotCentre,
  badgeSize,
  baseDotReach,
  borderPixels,
  distanceSize,
  iconBadge,
  leader,
  logoDrawnSize,
  markerPicture,
  minimalLabel,
  minimalSize,
  nameSize,
  pill,
  suffixGap,
} from "./geometry";
import type { LineBox } from "./numbers";
import { collapseLabelText } from "./text";

type Json = Record<string, unknown>;
interface Case extends Json {
  engine: TextEngine;
  k: number;
  answer: Json;
}

const file = JSON.parse(
  readFileSync(fileURLToPath(new URL("../../../../tests/vectors/label_geometry.json", import.meta.url)), "utf8"),
) as Record<string, Case[]>;

const group = (name: string) => {
  const cases = file[name];
  if (!cases || cases.length === 0) throw new Error(`no ${name} cases`);
  return cases;
};

/** Differences between an answer and the file's, each number compared exactly. */
function differences(got: Json, want: Json): string[] {
  const out: string[] = [];
  for (const [key, w] of Object.entries(want)) {
    const g = got[key];
    if (w !== null && typeof w === "object") {
      if (g === null || typeof g !== "object") out.push(`${key}: ${String(g)} instead of an object`);
      else out.push(...differences(g as Json, w as Json).map((d) => `${key}.${d}`));
    } else if (!Object.is(g, w) && !(g === 0 && w === 0)) {
      out.push(`${key}: ${String(g)} instead of ${String(w)}`);
    }
  }
  return out;
}

function expectSame(name: string, check: (c: Case) => Json) {
  const failures: string[] = [];
  group(name).forEach((c, i) => {
    for (const d of differences(check(c), c.answer)) failures.push(`${name}[${i}] ${c.engine ?? ""} k=${c.k}: ${d}`);
  });
  expect(failures).toEqual([]);
}

const line = (v: unknown) => v as LineBox;

describe("label geometry equals the export's", () => {
  it("pills", () => {
    expectSame("pill", (c) => {
      const size = nameSize(c.font_size as number, c.k);
      expect(size).toBe(c.name_size);
      expect(distanceSize(size, c.k)).toBe(c.distance_size);
      const g = pill({
        shape: c.shape as string,
        k: c.k,
        size: (c.font_size as number) * c.k,
        borderWidth: c.border_width as number,
        line1: line(c.line1),
        centreX: c.centre_x as number,
        labelY: c.label_y as number,
        textWidth: c.text_width as number,
        line2: c.line2 ? line(c.line2) : null,
        engine: c.engine,
        arrow: c.arrow as boolean,
      });
      return {
        pad_x: g.padX,
        pad_y: g.padY,
        left: g.left,
        width: g.width,
        inner_left: g.innerLeft,
        inner_width: g.innerWidth,
        border: g.border,
        arrow_height: g.arrowHeight,
        inner_height: g.innerHeight,
        inner_top: g.innerTop,
        outer_height: g.outerHeight,
        radius: g.radius,
        text_x: g.textX,
        line1_baseline_y: g.line1BaselineY,
        line2_baseline_y: g.line2BaselineY,
        arrow_top: g.arrowTop,
      };
    });
  });

  it("address badges", () => {
    expectSame("badge", (c) => {
      const l = line(c.line);
      const g = addressBadge({
        fontSize: c.font_size as number,
        k: c.k,
        borderWidth: c.border_width as number,
        line: l,
        textWidth: c.text_width as number,
        centreX: c.centre_x as number,
        bottomY: c.bottom_y as number,
        engine: c.engine,
      });
      return {
        size: g.size,
        pad_x: g.padX,
        pad_y: g.padY,
        border: g.border,
        inner_height: g.innerHeight,
        width: g.width,
        inner_left: g.innerLeft,
        inner_width: g.innerWidth,
        inner_top: g.innerTop,
        radius: g.radius,
        text_x: g.textX,
        baseline_y: g.baselineY,
      };
    });
  });

  it("minimal labels", () => {
    expectSame("minimal", (c) => {
      expect(minimalSize(c.font_size as number, c.k)).toBe(c.minimal_size);
      expect(distanceSize(c.minimal_size as number, c.k)).toBe(c.suffix_size);
      expect(suffixGap(c.k)).toBe(c.gap);
      const d = c.distance as { width: number; line: LineBox } | null;
      const g = minimalLabel({
        nameWidth: c.name_width as number,
        distance: d ? { gap: c.gap as number, width: d.width, line: d.line } : null,
        nameLine: line(c.name_line),
        centreX: c.centre_x as number,
        labelY: c.label_y as number,
        k: c.k,
        engine: c.engine,
      });
      return {
        text_width: g.textWidth,
        width: g.width,
        left: g.left,
        pad_bottom: g.padBottom,
        below: g.below,
        baseline_y: g.baselineY,
        distance_x: g.distanceX,
      };
    });
  });

  it("icons, markers, dots and logos", () => {
    expectSame("icon", (c) => {
      const g = iconBadge((c.font_size as number) * c.k, c.k, c.border_width as number, c.x as number, c.y as number);
      return {
        border: g.border,
        diameter: g.diameter,
        radius: g.radius,
        glyph: g.glyph,
        dot_radius: g.dotRadius,
        centre_y: g.centreY,
        outer_left: g.outerLeft,
        outer_top: g.outerTop,
        outer_size: g.outerSize,
        glyph_x: g.glyphX,
        glyph_y: g.glyphY,
      };
    });
    expectSame("marker", (c) => {
      const p = markerPicture(c.house as boolean, c.k, c.engine);
      return { margin: p.pad, tip_x: p.tipX, tip_y: p.tipY, width: p.width, height: p.height };
    });
    const failures: string[] = [];
    for (const c of group("dot")) {
      const shadow = c.shadow as { dy: number; blur: number };
      const got = { centre: anchorDotCentre(c.x as number, c.y as number, c.k), reach: baseDotReach(c.engine, shadow, c.k) };
      failures.push(...differences(got, { centre: c.centre as Json, reach: c.reach }));
    }
    expect(failures).toEqual([]);
    expectSame("logo", (c) => logoDrawnSize(c.width as number, c.height as number, c.logo_size as number, c.k));
  });

  it("leaders", () => {
    expectSame("leader", (c) => {
      const r = leader(
        c.line_width as number,
        c.k,
        c.minimal_width as number | null,
        c.ends as { bx: number; by: number; lx: number; ly: number },
        c.minimal as boolean,
      );
      return { vertical: r.vertical as Json | null, horizontal: r.horizontal as Json | null, width: r.width, end_x: r.endX } as Json;
    });
  });

  it("text sizes and border pixels", () => {
    const failures: string[] = [];
    for (const c of group("sizes")) {
      const fs = c.font_size as number;
      const got = {
        name_size: nameSize(fs, c.k),
        distance_size: distanceSize(nameSize(fs, c.k), c.k),
        minimal_size: minimalSize(fs, c.k),
        suffix_size: distanceSize(minimalSize(fs, c.k), c.k),
        suffix_gap: suffixGap(c.k),
        badge_size: badgeSize(fs, c.k),
        border_pixels: borderPixels(c.border_width as number, c.k),
      };
      const { k: _k, font_size: _f, border_width: _b, ...want } = c;
      failures.push(...differences(got, want).map((d) => `k=${c.k} size ${fs}: ${d}`));
    }
    expect(failures).toEqual([]);
  });

  it("distance texts, boundary paths and collapsed label texts", () => {
    const failures: string[] = [];
    for (const c of group("distance")) {
      const got = formatLabelDistance(c.metres as number, c.units as "metric" | "imperial", c.metric_km as boolean);
      if (got !== c.text) failures.push(`${String(c.metres)} ${String(c.units)} km=${String(c.metric_km)}: ${got} instead of ${String(c.text)}`);
    }
    for (const c of group("boundary_path")) {
      const got = boundaryPath(c.points as { x: number; y: number; smooth: boolean }[], c.sx as number, c.sy as number);
      if (got !== c.d) failures.push(`path ${JSON.stringify(c.points)}: ${got} instead of ${String(c.d)}`);
    }
    for (const c of group("collapse")) {
      const got = collapseLabelText(c.text as string, c.keep_trailing_space as boolean, c.engine);
      if (got !== c.collapsed) failures.push(`${JSON.stringify(c.text)} ${c.engine}: ${JSON.stringify(got)}`);
    }
    expect(failures).toEqual([]);
  });
});
