// Label geometry shared with the export: the constants, the sizes of a label
// style at a scale, and the layout steps of pills, badges, minimal labels,
// icons, markers and dots. Each step follows the native label geometry
// operation by operation (single precision where it works in single
// precision), so a label lands on the same pixels in the preview and in the
// export. tests/vectors/label_geometry.json holds the native answers.
import type { TextEngine } from "./engine";
import { F, I, MAX, MIN, R, U, sat32, type LineBox } from "./numbers";

export const LABEL_GEOMETRY = Object.freeze({
  referenceWidth: { labels: 1000, boundary: 800 },
  lineHeight: 1.5,
  weights: { poiName: 700, poiDistance: 400, anchorLabel: 600, anchorBadge: 700 },
  pill: {
    padX: { perFontSize: 1.105, floor: 8.5 },
    padY: { perFontSize: 0.68, floor: 5.1 },
    radius: { pill: 20, rounded: 6, square: 0 },
    arrow: { height: 8, halfWidth: 6 },
  },
  distance: { perFontSize: 0.7, floor: 7, opacity: 0.8 },
  minimal: {
    fontSizePerFontSize: 2,
    suffixGap: 6,
    suffixOpacity: 0.7,
    padBottom: 6,
    clampPad: { perTextWidth: 0.08, floor: 3 },
  },
  icon: { diameter: { perFontSize: 4, floor: 31.2 }, glyphPerDiameter: 0.6 },
  baseDot: { radius: 3.5, ring: 1.5 },
  markerBox: { pin: [24, 32] as const, house: [28, 28] as const },
  addressBadge: { fontSize: 10, padX: 8, padY: 3, radius: 4, refLabelSize: 11 },
  logoMinSize: 20,
  boundaryTextBgRadius: 4,
  shadow: {
    label: { dy: 2, blur: 8, alpha: 0.375 },
    poiDot: { dy: 1, blur: 3, alpha: 0.5 },
    anchorDot: { dy: 1, blur: 4, alpha: 0.4 },
    marker: { dy: 2, blur: 4, alpha: 0.3 },
    logo: { dy: 2, blur: 6, alpha: 0.41 },
    minimalText: { dy: 1.5, blur: 3, alpha: 0.5 },
  },
  sigmaPerBlur: {
    // Measured on WebKitGTK's canvas: 0.99-1.07, 0.50-0.53 and 0.50-0.53.
    webkit: { dropShadow: 1, boxShadow: 0.5, textShadow: 0.5 },
    blink: { dropShadow: 1, boxShadow: 0.5, textShadow: 0.51 },
  },
});

export type ShadowKind = keyof typeof LABEL_GEOMETRY.shadow;

export interface LabelSizes {
  nameSize: number;
  distanceSize: number;
  padX: number;
  padY: number;
  border: number;
  line: number;
  radius: number;
  arrowHalfWidth: number;
  arrowHeight: number;
  dotSize: number;
  dotRing: number;
  minimalSize: number;
  suffixSize: number;
  suffixGap: number;
  padBottom: number;
  clampPadFloor: number;
  iconBox: number;
  iconGlyph: number;
  badgeSize: number;
  badgePadX: number;
  badgePadY: number;
  badgeRadius: number;
  shadows: Record<ShadowKind, { dy: number; blur: number; alpha: number }>;
  pinMarker: [number, number];
  houseMarker: [number, number];
}

/** The sizes of a label style at scale k (display width / 1000 on the canvas). */
export function labelSizes(fontSize: number, borderWidth: number, lineWidth: number, shape: string, k: number): LabelSizes {
  const g = LABEL_GEOMETRY;
  const nameSize = fontSize * k;
  const minimalSize = nameSize * 2;
  const iconBox = Math.max(g.icon.diameter.floor * k, nameSize * g.icon.diameter.perFontSize);
  const b = fontSize / g.addressBadge.refLabelSize;
  const shadows = {} as LabelSizes["shadows"];
  for (const [kind, s] of Object.entries(g.shadow) as [ShadowKind, { dy: number; blur: number; alpha: number }][]) {
    shadows[kind] = { dy: s.dy * k, blur: s.blur * k, alpha: s.alpha };
  }
  return {
    nameSize,
    distanceSize: Math.max(g.distance.floor * k, nameSize * g.distance.perFontSize),
    padX: Math.max(g.pill.padX.floor * k, nameSize * g.pill.padX.perFontSize),
    padY: Math.max(g.pill.padY.floor * k, nameSize * g.pill.padY.perFontSize),
    border: borderWidth * k,
    line: lineWidth * k,
    radius: shape === "pill" ? g.pill.radius.pill * k : shape === "square" ? 0 : g.pill.radius.rounded * k,
    arrowHalfWidth: g.pill.arrow.halfWidth * k,
    arrowHeight: g.pill.arrow.height * k,
    dotSize: 2 * g.baseDot.radius * k,
    dotRing: g.baseDot.ring * k,
    minimalSize,
    suffixSize: Math.max(g.distance.floor * k, minimalSize * g.distance.perFontSize),
    suffixGap: g.minimal.suffixGap * k,
    padBottom: g.minimal.padBottom * k,
    clampPadFloor: g.minimal.clampPad.floor * k,
    iconBox,
    iconGlyph: iconBox * g.icon.glyphPerDiameter,
    badgeSize: g.addressBadge.fontSize * b * k,
    badgePadX: g.addressBadge.padX * b * k,
    badgePadY: g.addressBadge.padY * b * k,
    badgeRadius: g.addressBadge.radius * b * k,
    shadows,
    pinMarker: [g.markerBox.pin[0] * k, g.markerBox.pin[1] * k],
    houseMarker: [g.markerBox.house[0] * k, g.markerBox.house[1] * k],
  };
}

// ---- text sizes, in the precision the export uses ----

/** Bold name of a boxed label. */
export function nameSize(fontSize: number, k: number): number {
  return MAX(F(k * fontSize), 1);
}

/** The distance line under a name (also the minimal label's suffix). */
export function distanceSize(nameOrMinimalSize: number, k: number): number {
  return MAX(F(7 * F(k)), F(F(0.7) * nameOrMinimalSize));
}

export function minimalSize(fontSize: number, k: number): number {
  return MAX(F(2 * fontSize * k), 1);
}

export function suffixGap(k: number): number {
  return F(6 * F(k));
}

/** The anchor label's text size (weight 600). */
export function anchorLabelSize(fontSize: number, k: number): number {
  return F(k * fontSize);
}

/** The address badge's text size. */
export function badgeSize(fontSize: number, k: number): number {
  const b = F(F(fontSize) / 11);
  return F(F(b * 10) * F(k));
}

/** Border in whole pixels: 0 for a non-positive width, else at least 1. */
export function borderPixels(borderWidth: number, k: number): number {
  if (!(borderWidth > 0)) return 0;
  return U(MAX(borderWidth * k, 1));
}

// ---- pill: the standard label and the anchor label ----

export interface PillInput {
  shape: string;
  k: number;
  /** Pad basis: the label style's font size × k. */
  size: number;
  borderWidth: number;
  line1: LineBox;
  /** Whole pixels. */
  centreX: number;
  /** Where the arrow tip ends (whole pixels). */
  labelY: number;
  textWidth: number;
  line2: LineBox | null;
  engine: TextEngine;
  arrow: boolean;
}

export interface PillLayout {
  padX: number;
  padY: number;
  /** Outer box (border included), left edge and width. */
  left: number;
  width: number;
  innerLeft: number;
  innerWidth: number;
  border: number;
  arrowHeight: number;
  innerHeight: number;
  innerTop: number;
  outerHeight: number;
  radius: number;
  textX: number;
  line1BaselineY: number;
  line2BaselineY: number | null;
  arrowTop: number;
}

const U32_MAX = 4294967295;

export function pill(p: PillInput): PillLayout {
  const k = p.k;
  const e = MAX(MAX(5.1 * k, 0.68 * p.size), 1);
  const content = F((p.line2 ? p.line2.height : 0) + p.line1.height);
  const o = Math.max(U(R(2 * e + content)), 1);
  const t = p.arrow ? I(8 * k) : 0;
  const u = borderPixels(p.borderWidth, k);
  const corner = p.shape === "square" ? 0 : p.shape === "pill" ? 20 : 6;
  const v = sat32(p.labelY - (u + t + o));
  const line2BaselineY = p.line2 ? sat32(v + I(R(p.line1.height + p.line2.baseline + e))) : null;
  const line1BaselineY = sat32(v + I(R(p.line1.baseline + e)));
  const padX = MAX(MAX(8.5 * k, 1.105 * p.size), 1);
  let width = MAX(p.textWidth + 2 * padX + 2 * u, 1);
  if (p.engine === "webkit") width = R(width);
  const left = p.centreX - width / 2;
  const outerHeight = Math.min(o + 2 * u, U32_MAX);
  const radius = MIN(MIN(F(F(corner) * F(k)), F(F(width) / 2)), F(F(o + 2 * u) / 2));
  return {
    padX,
    padY: e,
    left,
    width,
    innerLeft: left + u,
    innerWidth: width - 2 * u,
    border: u,
    arrowHeight: t,
    innerHeight: o,
    innerTop: v,
    outerHeight,
    radius,
    textX: F(left + u + padX),
    line1BaselineY,
    line2BaselineY,
    arrowTop: sat32(v + o + u),
  };
}

// ---- address badge (pin and house) ----

export interface BadgeInput {
  fontSize: number;
  k: number;
  borderWidth: number;
  line: LineBox;
  textWidth: number;
  centreX: number;
  /** The badge's bottom edge: the anchor point moved by the label offset. */
  bottomY: number;
  engine: TextEngine;
}

export interface BadgeLayout {
  size: number;
  padX: number;
  padY: number;
  border: number;
  innerHeight: number;
  /** Outer width (border included). */
  width: number;
  innerLeft: number;
  innerWidth: number;
  innerTop: number;
  radius: number;
  textX: number;
  baselineY: number;
}

export function addressBadge(p: BadgeInput): BadgeLayout {
  const b = F(F(p.fontSize) / 11);
  const fk = F(p.k);
  const size = F(F(b * 10) * fk);
  const u = borderPixels(p.borderWidth, p.k);
  const padX = MAX(F(F(b * 8) * fk), 1);
  const padY = MAX(F(F(b * 3) * fk), 1);
  const innerHeight = Math.max(U(R(F(F(2 * padY) + p.line.height))), 1);
  let width = MAX(F(F(F(2 * padX) + F(p.textWidth)) + F(2 * F(u))), 1);
  if (p.engine === "webkit") width = R(width);
  const innerLeft = F(F(F(p.centreX) - F(width / 2)) + F(u));
  const innerTop = sat32(p.bottomY - innerHeight - u);
  return {
    size,
    padX,
    padY,
    border: u,
    innerHeight,
    width,
    innerLeft,
    innerWidth: F(width - F(2 * F(u))),
    innerTop,
    radius: F(fk * F(b * 4)),
    textX: F(innerLeft + padX),
    baselineY: sat32(innerTop + I(R(F(padY + p.line.baseline)))),
  };
}

// ---- minimal label ----

export interface MinimalInput {
  nameWidth: number;
  /** Gap and width of the distance that follows, or null without one. */
  distance: { gap: number; width: number; line: LineBox } | null;
  nameLine: LineBox;
  /** Whole pixels. */
  centreX: number;
  labelY: number;
  k: number;
  engine: TextEngine;
}

export interface MinimalLayout {
  /** Name, gap and distance, unrounded. */
  textWidth: number;
  /** The width the text is centred with (rounded on WebKit). */
  width: number;
  left: number;
  padBottom: number;
  below: number;
  baselineY: number;
  /** Where a distance starts: after the name and the gap. */
  distanceX: number;
}

export function minimalLabel(p: MinimalInput): MinimalLayout {
  const nameWidth = F(p.nameWidth);
  const textWidth = p.distance ? F(F(nameWidth + F(p.distance.gap)) + F(p.distance.width)) : nameWidth;
  let width = MAX(textWidth, 1);
  if (p.engine === "webkit") width = R(width);
  let below = F(p.nameLine.height - p.nameLine.baseline);
  if (p.distance) below = MAX(below, F(p.distance.line.height - p.distance.line.baseline));
  const left = F(F(p.centreX) - F(width / 2));
  const padBottom = MAX(F(6 * p.k), 1);
  return {
    textWidth,
    width,
    left,
    padBottom,
    below,
    baselineY: I(R(F(F(F(p.labelY) - padBottom) - below))),
    distanceX: F(F(left + nameWidth) + F(p.distance ? p.distance.gap : 0)),
  };
}

// ---- icon badge ----

export interface IconLayout {
  border: number;
  diameter: number;
  radius: number;
  glyph: number;
  dotRadius: number;
  centreY: number;
  outerLeft: number;
  outerTop: number;
  outerSize: number;
  glyphX: number;
  glyphY: number;
}

/** The icon circle standing on (x, y); `size` is the font size × k. */
export function iconBadge(size: number, k: number, borderWidth: number, x: number, y: number): IconLayout {
  const u = borderPixels(borderWidth, k);
  const diameter = MAX(4 * size, 31.2 * k);
  const radius = Math.max(I(diameter / 2), 1);
  const glyph = Math.max(U(R(0.6 * diameter)), 1);
  const ur = u + radius;
  const centreY = sat32(y - ur);
  const half = Math.floor(glyph / 2);
  return {
    border: u,
    diameter,
    radius,
    glyph,
    dotRadius: I(MAX(0.35 * radius, 3)),
    centreY,
    outerLeft: x - ur,
    outerTop: sat32(centreY - ur),
    outerSize: 2 * ur,
    glyphX: sat32(x - half),
    glyphY: sat32(centreY - half),
  };
}

// ---- anchor marker picture ----

export interface MarkerPicture {
  /** Shadow margin s: the picture reaches this far past the marker on each side and below. */
  pad: number;
  tipX: number;
  tipY: number;
  width: number;
  height: number;
}

/** The pin or house picture with its shadow margin; the marker's tip sits at (tipX, tipY). */
export function markerPicture(house: boolean, k: number, engine: TextEngine): MarkerPicture {
  const fk = F(k);
  const reach = engine === "webkit" ? F(10.32) : 12;
  const pad = U(Math.ceil(F(F(2 * fk) + F(reach * fk))));
  const halfWidth = U(Math.ceil(F(F((house ? 28 : 24) * fk) * 0.5)));
  const height = U(Math.ceil(F((house ? 28 : 32) * fk)));
  const tipX = pad + 1 + halfWidth;
  const tipY = pad + 1 + height;
  return { pad: pad + 1, tipX, tipY, width: 2 * tipX, height: pad + 1 + tipY };
}

/** Centre of the anchor's base dot, standing on the anchor point. */
export function anchorDotCentre(x: number, y: number, k: number): { x: number; y: number } {
  return { x: F(I(x)), y: F(F(I(y)) - F(3.5 * F(k))) };
}

/** Half size of the square the export draws a base dot with its shadow in. */
export function baseDotReach(_engine: TextEngine, shadow: { dy: number; blur: number }, k: number): number {
  // Three standard deviations of the dot's box shadow (half its blur radius), both engines.
  const spread = 1.5;
  return I(Math.ceil(F(F(F(F(F(shadow.dy) + 3.5) + F(spread * F(shadow.blur))) * F(k)) + 2)));
}

/** Drawn size of a logo whose longer side becomes max(20, logoSize) × k. */
export function logoDrawnSize(width: number, height: number, logoSize: number, k: number): { width: number; height: number } {
  const longer = MAX(logoSize, 20) * k;
  const f = longer / Math.max(width, height);
  return { width: Math.max(U(R(width * f)), 1), height: Math.max(U(R(height * f)), 1) };
}

// ---- leader ----

export interface LeaderRect {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export interface LeaderLayout {
  vertical: LeaderRect | null;
  horizontal: LeaderRect | null;
  width: number;
  endX: number;
}

/**
 * The export's L-shaped leader from the base point (bx, by) up to the label's
 * row, then across; a minimal label's leader ends inside its text.
 */
export function leader(
  lineWidth: number,
  k: number,
  minimalWidth: number | null,
  ends: { bx: number; by: number; lx: number; ly: number },
  minimal: boolean,
): LeaderLayout {
  const w = lineWidth * k;
  let xe = ends.lx;
  if (minimal && minimalWidth !== null && minimalWidth > 0) {
    const inset = MAX(3 * k, 0.08 * minimalWidth);
    const lo = ends.lx - minimalWidth / 2 + inset;
    const hi = ends.lx + minimalWidth / 2 - inset;
    if (lo <= hi) xe = MIN(MAX(ends.bx, lo), hi);
  }
  const endX = I(xe);
  const vertical =
    Math.abs(ends.ly - ends.by) >= 2
      ? { x0: ends.bx - w / 2, y0: Math.min(ends.by, ends.ly), x1: ends.bx + w / 2, y1: Math.max(ends.by, ends.ly) }
      : null;
  const horizontal =
    Math.abs(endX - ends.bx) >= 2
      ? { x0: Math.min(ends.bx, endX), y0: ends.ly - w / 2, x1: Math.max(ends.bx, endX), y1: ends.ly + w / 2 }
      : null;
  return { vertical, horizontal, width: w, endX };
}

/**
 * The pill's arrow as the export fills it: `t` rows under the box, row i spanning the label
 * point's pixel and (t - i) pixels either side, so its tip is three pixels wide. Answered as
 * polygon points in a (2t + 1) × t box whose left edge is t pixels left of the label point.
 */
export function arrowSteps(t: number): string {
  if (t <= 0) return "";
  const right: string[] = [];
  const left: string[] = [];
  for (let i = 0; i < t; i++) {
    right.push(`${2 * t + 1 - i},${i}`, `${2 * t + 1 - i},${i + 1}`);
    left.unshift(`${i},${i + 1}`, `${i},${i}`);
  }
  return [...right, ...left].join(" ");
}

// ---- the canvas's own legs and text backgrounds ----

export interface PreviewLegs {
  /** From the dot up (or down) to the label's height. */
  vertical: LeaderRect | null;
  /** At the label's height, from the dot across to the label. */
  horizontal: LeaderRect | null;
}

/**
 * The legs the canvas draws from a dot to the point its label stands on (both
 * in the crop frame's orientation, screen pixels), each only when longer than
 * one pixel, `line` wide. A minimal label's horizontal leg ends at the dot's x
 * clamped into its text span, shrunk at each end by max(3k, text width × 0.08).
 */
export function previewLegs(
  dot: { x: number; y: number },
  label: { x: number; y: number },
  line: number,
  k: number,
  minimalTextWidth: number | null,
): PreviewLegs {
  const half = line / 2;
  let end = label.x;
  if (minimalTextWidth !== null) {
    const pad = Math.max(LABEL_GEOMETRY.minimal.clampPad.floor * k, minimalTextWidth * LABEL_GEOMETRY.minimal.clampPad.perTextWidth);
    const lo = label.x - minimalTextWidth / 2 + pad;
    const hi = label.x + minimalTextWidth / 2 - pad;
    end = lo <= hi ? Math.min(Math.max(dot.x, lo), hi) : label.x;
  }
  const vertical =
    Math.abs(label.y - dot.y) > 1
      ? { x0: dot.x - half, y0: Math.min(dot.y, label.y), x1: dot.x + half, y1: Math.max(dot.y, label.y) }
      : null;
  const horizontal =
    Math.abs(end - dot.x) > 1 ? { x0: Math.min(dot.x, end), y0: label.y - half, x1: Math.max(dot.x, end), y1: label.y + half } : null;
  return { vertical, horizontal };
}

/**
 * The background rectangle of a boundary or free text of `size` pixels,
 * centred on the text: max(characters × size × 0.64, size) wide, 1.4 × size
 * high, corners of 4 × (displayed width / 800). Characters are counted in
 * UTF-16 units, as the export counts them.
 */
export function textBackground(content: string, size: number, boundaryScale: number): { width: number; height: number; radius: number } {
  return {
    width: Math.max(content.length * size * 0.64, size),
    height: 1.4 * size,
    radius: LABEL_GEOMETRY.boundaryTextBgRadius * boundaryScale,
  };
}

/** Shown in place of an anchor logo whose file cannot be read. */
export const LOGO_UNREADABLE = "This logo file can't be read. Add it again in Manage logos.";
