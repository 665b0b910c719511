// Boxes of what the canvas and the export draw, in output pixels of a photo
// (k = photo width / 1000), relative to the point each part stands on. The
// label arrangement and Auto POI place labels with them.
import type { BlockMarker, FreeText } from "../../domain/photoEdit";
import type { AnchorStyle, LabelStyle } from "../../domain/styles";
import type { TextEngine } from "./engine";
import { cssFont } from "./fonts";
import {
  LABEL_GEOMETRY,
  addressBadge,
  anchorLabelSize,
  badgeSize,
  borderPixels,
  distanceSize,
  iconBadge,
  logoDrawnSize,
  markerPicture,
  minimalLabel,
  minimalSize,
  nameSize,
  pill,
  suffixGap,
  textBackground,
} from "./geometry";
import { F, I, lineBox } from "./numbers";
import { boundaryClosed, textDrawn } from "./scene";
import { labelKind } from "./style";
import { collapseLabelText, hasVisibleText } from "./text";

/** [left, top, right, bottom]; y grows downward. */
export type Box = [number, number, number, number];

export type Measure = (text: string, font: string) => number;

export interface Obstacle {
  kind: "marker" | "boundaryText";
  id: string;
  at: { x: number; y: number };
  box: Box;
}

function union(a: Box | null, b: Box): Box {
  if (!a) return [...b];
  return [Math.min(a[0], b[0]), Math.min(a[1], b[1]), Math.max(a[2], b[2]), Math.max(a[3], b[3])];
}

type StyleNumbers = Pick<LabelStyle, "mode" | "shape" | "fontSize" | "borderWidth" | "lineWidth" | "showArrow">;

function num(v: unknown, d: number): number {
  return typeof v === "number" ? v : d;
}

export interface LabelBoxInput {
  style: StyleNumbers;
  family: string;
  name: string;
  /** The distance line (several lines: the widest counts), or null without one. */
  distanceText: string | readonly string[] | null;
  imageWidth: number;
  engine: TextEngine;
  measure: Measure;
}

export interface LabelBox {
  box: Box;
  lineWidth: number;
  /** For a minimal label, how far either side of its anchor a horizontal leg may end. */
  legReach: number | null;
}

function distanceLines(text: string | readonly string[] | null, engine: TextEngine): string[] {
  if (text === null) return [];
  const lines = typeof text === "string" ? [text] : [...text];
  return lines.map((l) => collapseLabelText(l, false, engine)).filter((l) => l !== "");
}

/** The label's box relative to its anchor point (the label stands on it). */
export function labelBox(p: LabelBoxInput): LabelBox {
  const k = p.imageWidth / 1000;
  const fontSize = num(p.style.fontSize, 11);
  const borderWidth = num(p.style.borderWidth, 0);
  const lineWidth = num(p.style.lineWidth, 1.5) * k;
  const kind = labelKind(p.style);
  const u = borderPixels(borderWidth, k);
  const dists = distanceLines(p.distanceText, p.engine);
  const w = LABEL_GEOMETRY.weights;

  if (kind === "icon") {
    const icon = iconBadge(fontSize * k, k, borderWidth, 0, 0);
    const ur = icon.radius + u;
    const e = icon.diameter + 2 * u;
    return { box: union([-ur, -2 * ur, ur, 0], [-e / 2, -e, e / 2, 0]), lineWidth, legReach: null };
  }

  if (kind === "minimal") {
    const ms = minimalSize(fontSize, k);
    const ss = distanceSize(ms, k);
    const gap = suffixGap(k);
    const hasDistance = dists.length > 0;
    // A span drops a trailing space; before a distance the name keeps it.
    let name = collapseLabelText(p.name, hasDistance, p.engine);
    if (hasDistance && name.endsWith(" ")) name = `${name.slice(0, -1)}\u00a0`;
    const nameWidth = F(p.measure(name, cssFont(w.poiName, ms, p.family)));
    const distWidth = hasDistance ? F(Math.max(...dists.map((d) => p.measure(d, cssFont(w.poiDistance, ss, p.family))))) : 0;
    const nameLine = lineBox(ms);
    const distLine = lineBox(ss);
    const m = minimalLabel({
      nameWidth,
      distance: hasDistance ? { gap, width: distWidth, line: distLine } : null,
      nameLine,
      centreX: 0,
      labelY: 0,
      k,
      engine: p.engine,
    });
    const E = m.textWidth;
    const lineH = hasDistance ? Math.max(nameLine.height, distLine.height) : nameLine.height;
    const t = nameWidth + (hasDistance ? gap + distWidth : 0);
    const tall = hasDistance ? Math.max(1.5 * ms, 1.5 * ss) : 1.5 * ms;
    const box = union([m.left, -(m.padBottom + lineH), m.left + E, 0], [-t / 2, -tall - m.padBottom, t / 2, 0]);
    return { box, lineWidth, legReach: E / 2 - Math.max(3 * k, E * 0.08) };
  }

  const ns = nameSize(fontSize, k);
  const ds = distanceSize(ns, k);
  const name = collapseLabelText(p.name, false, p.engine);
  const nameWidth = p.measure(name, cssFont(w.poiName, ns, p.family));
  const distWidth = dists.length > 0 ? Math.max(...dists.map((d) => p.measure(d, cssFont(w.poiDistance, ds, p.family)))) : 0;
  const textWidth = F(Math.max(F(nameWidth), F(distWidth)));
  const arrow = p.style.showArrow !== false;
  const g = pill({
    shape: typeof p.style.shape === "string" ? p.style.shape : "rounded",
    k,
    size: fontSize * k,
    borderWidth,
    line1: lineBox(ns),
    centreX: 0,
    labelY: 0,
    textWidth,
    line2: dists.length > 0 ? lineBox(ds) : null,
    engine: p.engine,
    arrow,
  });
  const pw = textWidth + 2 * g.padX + 2 * u;
  const h = 1.5 * ns + (dists.length > 0 ? 1.5 * ds : 0) + 2 * g.padY + 2 * u + (arrow ? 8 * k : 0);
  const box = union([g.left, -(g.outerHeight + g.arrowHeight), g.left + g.width, 0], [-pw / 2, -h, pw / 2, 0]);
  return { box, lineWidth, legReach: null };
}

/** The leg width of a label style on a photo this wide. */
export function lineWidth(style: Pick<LabelStyle, "lineWidth">, imageWidth: number): number {
  return num(style.lineWidth, 1.5) * (imageWidth / 1000);
}

/** The base dot with its ring and shadow, relative to the dot. */
export function dotBox(engine: TextEngine, imageWidth: number): Box {
  const k = imageWidth / 1000;
  const s = LABEL_GEOMETRY.shadow.poiDot;
  const q = (LABEL_GEOMETRY.baseDot.radius + s.dy + 3 * LABEL_GEOMETRY.sigmaPerBlur[engine].boxShadow * s.blur) * k + 2;
  return [-q, -q, q, q];
}

export interface AnchorMarkerBoxInput {
  /** Offset of the anchor's label or badge from the anchor point (photo pixels, negative is up). */
  labelOffsetY: number;
  name: string;
  anchorStyle: Pick<AnchorStyle, "mode" | "showAddress" | "logoSize">;
  labelStyle: StyleNumbers & Pick<LabelStyle, "showBaseDots">;
  family: string;
  /** The logo's own pixel size, or null when there is none or it cannot be read. */
  logoSize: { width: number; height: number } | null;
  /** Unknown counts as calibrated. */
  calibrated?: boolean | null;
  /** Whether base dots are shown; the label style's setting when absent. */
  baseDot?: boolean;
  imageWidth: number;
  engine: TextEngine;
  measure: Measure;
}

/** The anchor's drawn parts relative to the anchor point, or null when nothing is drawn. */
export function anchorMarkerBox(p: AnchorMarkerBoxInput): Box | null {
  const mode = p.anchorStyle.mode ?? "pin";
  const k = p.imageWidth / 1000;
  const calibrated = p.calibrated !== false;
  const showAddress = p.anchorStyle.showAddress !== false;
  const showDots = p.baseDot ?? p.labelStyle.showBaseDots !== false;
  const fontSize = num(p.labelStyle.fontSize, 11);
  const borderWidth = num(p.labelStyle.borderWidth, 0);
  const line = num(p.labelStyle.lineWidth, 1.5) * k;
  const u = borderPixels(borderWidth, k);
  // The export moves the label or badge by the offset truncated to whole pixels.
  const offset = Number.isFinite(p.labelOffsetY) ? I(p.labelOffsetY) : 0;
  const stem = (a: number, b: number): Box | null => (a === b ? null : [-line / 2, Math.min(a, b), line / 2, Math.max(a, b)]);
  const dotCentreY = -3.5 * k;
  const dot = (): Box => {
    const d = dotBox(p.engine, p.imageWidth);
    return [d[0], d[1] + dotCentreY, d[2], d[3] + dotCentreY];
  };
  let out: Box | null = null;
  const add = (b: Box | null) => {
    if (b) out = union(out, b);
  };

  if (mode === "pin" || mode === "house") {
    const pic = markerPicture(mode === "house", k, p.engine);
    const m = pic.height - pic.tipY;
    add([-(pic.tipX - m), -(pic.tipY - m), pic.tipX - m, 0]);
    if (showAddress && calibrated && hasVisibleText(p.name, p.engine)) {
      const size = badgeSize(fontSize, k);
      const text = collapseLabelText(p.name, false, p.engine);
      const width = p.measure(text, cssFont(LABEL_GEOMETRY.weights.anchorBadge, size, p.family));
      const b = addressBadge({
        fontSize, k, borderWidth, line: lineBox(size), textWidth: width, centreX: 0, bottomY: 0, engine: p.engine,
      });
      const bf = fontSize / 11;
      add([-b.width / 2, offset - (1.5 * size + 2 * (3 * bf * k) + 2 * u), b.width / 2, offset]);
      add(stem(0, offset));
    }
    return out;
  }
  if (mode === "label") {
    if (!calibrated) return null;
    if (hasVisibleText(p.name, p.engine)) {
      // The export rounds the anchor's y less 7k; for a point below 7k that is y + floor(0.5 - 7k).
      const ly = showAddress ? offset : showDots ? Math.floor(0.5 - 7 * k) : 0;
      const size = anchorLabelSize(fontSize, k);
      const text = collapseLabelText(p.name, false, p.engine);
      const width = p.measure(text, cssFont(LABEL_GEOMETRY.weights.anchorLabel, size, p.family));
      const g = pill({
        shape: typeof p.labelStyle.shape === "string" ? p.labelStyle.shape : "rounded",
        k,
        size: fontSize * k,
        borderWidth,
        line1: lineBox(size),
        centreX: 0,
        labelY: 0,
        textWidth: F(width),
        line2: null,
        engine: p.engine,
        arrow: false,
      });
      add([g.left, ly - g.outerHeight, g.left + g.width, ly]);
      if (showAddress) add(stem(0, ly));
    }
    if (showDots) add(dot());
    return out;
  }
  if (mode === "logo") {
    if (!calibrated) return null;
    if (p.logoSize && p.logoSize.width > 0 && p.logoSize.height > 0) {
      const s = logoDrawnSize(p.logoSize.width, p.logoSize.height, num(p.anchorStyle.logoSize, 100), k);
      const top = offset;
      const left = -Math.floor(s.width / 2);
      add([left, top - s.height, left + s.width, top]);
      const base = showDots ? dotCentreY : 0;
      if (top < base) add(stem(top, base));
    }
    if (showDots) add(dot());
    return out;
  }
  return null;
}

function textBox(width: number, height: number, angleDeg: number): Box {
  const a = (angleDeg * Math.PI) / 180;
  const c = Math.abs(Math.cos(a)), s = Math.abs(Math.sin(a));
  const hw = (c * width + s * height) / 2 + 2;
  const hh = (s * width + c * height) / 2 + 2;
  return [-hw, -hh, hw, hh];
}

interface TextLike {
  content: string;
  fontSize: number;
  fontId: string;
  showBackground: boolean;
  rotation: number;
}

function textObstacle(
  t: TextLike,
  id: string,
  at: { x: number; y: number },
  imageWidth: number,
  cropAngle: number,
  familyOf: (fontId: string) => string,
  measure: Measure,
): Obstacle {
  const s = (t.fontSize * imageWidth) / 800;
  const measured = measure(t.content, cssFont(600, s, familyOf(t.fontId)));
  const width = t.showBackground ? Math.max(measured, textBackground(t.content, s, 1).width) : measured;
  return { kind: "boundaryText", id, at, box: textBox(width, 1.4 * s, (t.rotation || 0) - cropAngle) };
}

export interface TextBoxesInput {
  imageWidth: number;
  /** The crop's angle when a crop is shown, else 0. */
  cropAngle: number;
  familyOf: (fontId: string) => string;
  /** The SVG text width (`svgTextWidth`). */
  measure: Measure;
}

/** The boundary's block texts (a closed boundary of at least 3 points), ids "text-{index}". */
export function boundaryTextBoxes(marker: BlockMarker | null | undefined, p: TextBoxesInput): Obstacle[] {
  if (!boundaryClosed(marker)) return [];
  const n = marker.points.length;
  const cx = marker.points.reduce((a, q) => a + q.x, 0) / n;
  const cy = marker.points.reduce((a, q) => a + q.y, 0) / n;
  const out: Obstacle[] = [];
  marker.texts.forEach((t, i) => {
    if (!textDrawn(t)) return;
    const at = { x: cx + (t.offsetX || 0), y: cy + (t.offsetY || 0) };
    out.push(textObstacle(t, `text-${i}`, at, p.imageWidth, p.cropAngle, p.familyOf, p.measure));
  });
  return out;
}

/** The free texts, ids "free-text-{id}". */
export function freeTextBoxes(texts: readonly FreeText[] | null | undefined, p: TextBoxesInput): Obstacle[] {
  const out: Obstacle[] = [];
  for (const t of texts ?? []) {
    if (!textDrawn(t)) continue;
    out.push(textObstacle(t, `free-text-${t.id}`, { x: t.x, y: t.y }, p.imageWidth, p.cropAngle, p.familyOf, p.measure));
  }
  return out;
}
