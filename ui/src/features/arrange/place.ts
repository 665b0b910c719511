// One new label among areas already taken (Auto POI pins places with it), and
// the taken areas of a photo: its anchor marker, labels, legs, dots and texts.
import { ARRANGE, labelCandidates, round01, type Box, type Point } from "./arrange";

export type AreaKind = "marker" | "label" | "leg" | "dot" | "text";

/** An occupied area standing on its bottom centre (u, v). */
export interface Area {
  u: number;
  v: number;
  w: number;
  h: number;
  kind: AreaKind;
}

export interface PlaceArea {
  kind: AreaKind;
  rect: Box;
}

export function areaRect(a: Area): PlaceArea {
  return { kind: a.kind, rect: [a.u - a.w / 2, a.v - a.h, a.u + a.w / 2, a.v] };
}

export interface PlaceLabelInput {
  dot: Point;
  box: Box;
  dotBox?: Box | null;
  lineWidth: number;
  legReach: number | null;
  imageWidth: number;
  imageHeight: number;
  areas: readonly PlaceArea[];
}

export interface PlacedLabel {
  offset: Point;
  box: Box;
  legs: Box[];
}

const hit = (a: Box, b: Box, t: number) => a[0] < b[2] + t && b[0] < a[2] + t && a[1] < b[3] + t && b[1] < a[3] + t;

function boxOk(b: Box | null | undefined): boolean {
  return !!b && b.length === 4 && b.every(Number.isFinite) && b[0] <= b[2] && b[1] <= b[3];
}

/** A free place for one label above its dot, or null when there is none (or the input is unusable). */
export function placeLabel(p: PlaceLabelInput): PlacedLabel | null {
  const nums = [p.dot.x, p.dot.y, p.lineWidth, p.imageWidth, p.imageHeight];
  if (p.legReach !== null) nums.push(p.legReach);
  if (!nums.every(Number.isFinite) || !boxOk(p.box) || (p.dotBox != null && !boxOk(p.dotBox))) return null;
  if (!p.areas.every((a) => boxOk(a.rect))) return null;
  const margin = ARRANGE.marginPerWidth * p.imageWidth;
  const t = margin - ARRANGE.overlapSlack;
  const d = p.dotBox ?? [0, 0, 0, 0];
  const dotAbs: Box = [p.dot.x + d[0], p.dot.y + d[1], p.dot.x + d[2], p.dot.y + d[3]];
  if (p.areas.some((a) => a.kind === "label" && hit(dotAbs, a.rect, t))) return null;

  const reach = p.legReach === null ? null : Math.max(0, p.legReach);
  const half = p.lineWidth / 2;
  const W = p.imageWidth, H = p.imageHeight;
  let best: PlacedLabel | null = null;
  let bestContacts = Infinity;
  let cost: number | null = null;
  for (const c of labelCandidates(p.dot, p.box, { width: W, height: H }, p.imageWidth, reach)) {
    if (cost !== null && c.cost !== cost) break;
    const dx = round01(c.dx), dy = round01(c.dy);
    const box: Box = [p.dot.x + dx + p.box[0], p.dot.y + dy + p.box[1], p.dot.x + dx + p.box[2], p.dot.y + dy + p.box[3]];
    if (box[0] < t || box[1] < t || box[2] > W - t || box[3] > H - t) continue;
    if (p.areas.some((a) => hit(box, a.rect, t))) continue;
    const legs: Box[] = [];
    if (Math.abs(dy) > ARRANGE.legThreshold) {
      legs.push([p.dot.x - half, Math.min(p.dot.y, p.dot.y + dy), p.dot.x + half, Math.max(p.dot.y, p.dot.y + dy)]);
    }
    const cx = p.dot.x + dx;
    const k = reach === null ? cx : Math.min(Math.max(p.dot.x, cx - reach), cx + reach);
    if (Math.abs(k - p.dot.x) > ARRANGE.legThreshold) {
      legs.push([Math.min(p.dot.x, k), p.dot.y + dy - half, Math.max(p.dot.x, k), p.dot.y + dy + half]);
    }
    if (legs.some((l) => p.areas.some((a) => a.kind === "label" && hit(l, a.rect, t)))) continue;
    cost = c.cost;
    let contacts = 0;
    for (const l of legs) for (const a of p.areas) if ((a.kind === "leg" || a.kind === "marker") && hit(l, a.rect, 0)) contacts++;
    if (contacts < bestContacts) {
      best = { offset: { x: dx, y: dy }, box, legs };
      bestContacts = contacts;
      if (contacts === 0) break;
    }
  }
  return best;
}

export interface OccupiedInput {
  imageWidth: number;
  /** The label style's line width (before scaling). */
  lineWidth: number;
  /** The anchor marker when shown: the anchor point and its box. */
  anchor: { at: Point; box: Box } | null;
  pois: readonly { dot: Point; offset: Point | null; box: Box; dotBox: Box | null }[];
  /** Boundary and free texts. */
  texts: readonly { at: Point; box: Box }[];
}

const symmetricWidth = (b: Box) => 2 * Math.max(-b[0], b[2]);

/** The taken areas of a photo, each standing on its bottom centre. */
export function occupiedAreas(p: OccupiedInput): Area[] {
  const i = Math.max(1, (p.lineWidth * p.imageWidth) / 1000);
  const out: Area[] = [];
  if (p.anchor) {
    const b = p.anchor.box;
    out.push({ u: p.anchor.at.x, v: p.anchor.at.y + b[3], w: symmetricWidth(b), h: b[3] - b[1], kind: "marker" });
  }
  for (const poi of p.pois) {
    const d = poi.dot;
    const o = poi.offset ?? { x: 0, y: 0 };
    out.push({ u: d.x + o.x, v: d.y + o.y, w: symmetricWidth(poi.box), h: -poi.box[1], kind: "label" });
    if (o.y !== 0) out.push({ u: d.x, v: Math.max(d.y, d.y + o.y), w: i, h: Math.abs(o.y), kind: "leg" });
    if (o.x !== 0) out.push({ u: d.x + o.x / 2, v: d.y + o.y + i / 2, w: Math.abs(o.x), h: i, kind: "leg" });
    if (poi.dotBox) {
      const b = poi.dotBox;
      out.push({ u: d.x, v: d.y + b[3], w: symmetricWidth(b), h: b[3] - b[1], kind: "dot" });
    }
  }
  for (const t of p.texts) {
    const b = t.box;
    out.push({ u: t.at.x, v: t.at.y + b[3], w: symmetricWidth(b), h: b[3] - b[1], kind: "text" });
  }
  return out;
}
