// The input checked and moved into the frame: the labels in processing order, the obstacles, the maps back to the photo.
import { spotAt, type Candidate, type Spot } from "./candidates";
import { ARRANGE, round01, type ArrangeInput, type Box, type Point } from "./model";

export interface Cand extends Candidate {
  /** Stored offset: photo orientation, rounded. */
  stored: Point;
  spot: Spot;
  clear: -1 | 0 | 1;
}

export interface Lab {
  id: string;
  dot: Point;
  /** Current offset in the frame. */
  off: Point;
  /** Current offset as stored, rounded. */
  orig: Point;
  fixed: boolean;
  box: Box;
  dotAbs: Box | null;
  half: number;
  reach: number | null;
  cur: Spot;
  cands: Cand[] | null;
}

export interface Obstacle {
  kind: string;
  id: string;
  abs: Box;
}

/** The input in the frame: the crop's, or the photo's. */
export interface Frame {
  readonly W: number;
  readonly H: number;
  /** The photo's width, which margins and snaps are measured by. */
  readonly IW: number;
  readonly margin: number;
  readonly snap: number;
  readonly T: number;
  /** Slack when placing candidates. */
  readonly tPlace: number;
  /** Slack when judging existing positions. */
  readonly tJudge: number;
  readonly toFrameV: (v: Point) => Point;
  readonly toImageV: (x: number, y: number) => Point;
  /** The labels in processing order: lowest dot first, then by id. */
  readonly labs: Lab[];
  /** Markers first, then boundary texts, each by id. */
  readonly obstacles: Obstacle[];
  readonly markers: Obstacle[];
}

const finite = Number.isFinite;

function boxOk(b: unknown): b is Box {
  return (
    Array.isArray(b) && b.length === 4 && b.every((v) => typeof v === "number" && finite(v)) && b[0] <= b[2] && b[1] <= b[3]
  );
}

function fail(message: string): never {
  throw new RangeError(`arrangeLabels: ${message}`);
}

/** The input checked and moved into the frame; throws a RangeError naming what is wrong. */
export function frameOf(input: ArrangeInput): Frame {
  const { imageWidth: IW, imageHeight: IH, crop } = input;
  const positive = (v: unknown) => typeof v === "number" && finite(v) && v > 0;
  if (!positive(IW) || !positive(IH) || (crop && (!positive(crop.w) || !positive(crop.h)))) {
    fail("the photo and its crop need a positive size.");
  }
  if (crop && !(finite(crop.cx) && finite(crop.cy) && finite(crop.angleDeg))) {
    fail("the crop's centre and angle must be finite.");
  }

  // Frame maps.
  const W = crop ? crop.w : IW;
  const H = crop ? crop.h : IH;
  const ang = crop ? (crop.angleDeg * Math.PI) / 180 : 0;
  const cos = Math.cos(ang), sin = Math.sin(ang);
  const toFrameP = (p: Point): Point => {
    if (!crop) return { x: p.x, y: p.y };
    const dx = p.x - crop.cx, dy = p.y - crop.cy;
    return { x: cos * dx + sin * dy + crop.w / 2, y: -sin * dx + cos * dy + crop.h / 2 };
  };
  const toFrameV = (v: Point): Point => (crop ? { x: cos * v.x + sin * v.y, y: -sin * v.x + cos * v.y } : { x: v.x, y: v.y });
  const toImageV = (x: number, y: number): Point => (crop ? { x: cos * x - sin * y, y: sin * x + cos * y } : { x, y });

  const margin = ARRANGE.marginPerWidth * IW;
  const snap = ARRANGE.snapPerWidth * IW;
  const T = ARRANGE.legThreshold;
  const tPlace = margin - ARRANGE.overlapSlack;
  const tJudge = margin - T;

  // Validation, then the labels in processing order.
  const ids = new Set<string>();
  const labs: Lab[] = [];
  for (const l of input.labels) {
    const nums = [l.dot?.x, l.dot?.y, l.lineWidth];
    if (l.offset) nums.push(l.offset.x, l.offset.y);
    if (l.legReach !== null && l.legReach !== undefined) nums.push(l.legReach);
    const ok =
      nums.every((v) => typeof v === "number" && finite(v)) &&
      boxOk(l.box) &&
      (l.dotBox === undefined || l.dotBox === null || boxOk(l.dotBox));
    if (!ok) fail(`label ${l.id} has a number that is not finite, or a box upside down.`);
    if (ids.has(l.id)) fail(`two labels are ${l.id}.`);
    ids.add(l.id);
    const dot = toFrameP(l.dot);
    const o = l.offset ?? { x: 0, y: 0 };
    const off = toFrameV(o);
    // A leg may end no closer to the label's middle than its reach allows; a
    // negative reach (text narrower than the clamp pads) ends it at the middle.
    const reach = l.legReach === null || l.legReach === undefined ? null : Math.max(0, l.legReach);
    const half = l.lineWidth / 2;
    labs.push({
      id: l.id,
      dot,
      off,
      orig: { x: round01(o.x), y: round01(o.y) },
      fixed: l.fixed === true,
      box: [...l.box],
      dotAbs: l.dotBox ? [dot.x + l.dotBox[0], dot.y + l.dotBox[1], dot.x + l.dotBox[2], dot.y + l.dotBox[3]] : null,
      half,
      reach,
      cur: spotAt(dot, l.box, half, reach, off.x, off.y),
      cands: null,
    });
  }
  const obsKeys = new Set<string>();
  const obstacles: Obstacle[] = [];
  for (const o of input.obstacles) {
    const ok = [o.at?.x, o.at?.y].every((v) => typeof v === "number" && finite(v)) && boxOk(o.box);
    if (!ok) fail(`obstacle ${o.id} has a number that is not finite, or a box upside down.`);
    const key = `${o.kind}\u0000${o.id}`;
    if (obsKeys.has(key)) fail(`two obstacles are ${o.kind} ${o.id}.`);
    obsKeys.add(key);
    const at = toFrameP(o.at);
    obstacles.push({ kind: o.kind, id: o.id, abs: [at.x + o.box[0], at.y + o.box[1], at.x + o.box[2], at.y + o.box[3]] });
  }
  labs.sort((a, b) => b.dot.y - a.dot.y || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const kindRank = (k: string) => (k === "marker" ? 0 : 1);
  obstacles.sort((a, b) => kindRank(a.kind) - kindRank(b.kind) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const markers = obstacles.filter((o) => o.kind === "marker");

  return { W, H, IW, margin, snap, T, tPlace, tJudge, toFrameV, toImageV, labs, obstacles, markers };
}
