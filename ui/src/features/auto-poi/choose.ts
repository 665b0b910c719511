// The pin choice: which candidates a photo gets as pins, in which order, and
// where their labels go. Synchronous and deterministic; every tie is broken by
// distance, then id.
import { ARRANGE, labelCandidates, placeLabel, type Box, type PlaceArea, type PlacedLabel } from "../arrange";
import { autoPoiScore, type AutoPoiCandidate } from "./candidates";
import { passesNameTests } from "./keywords";

export const PIN_LIMITS = Object.freeze({ min: 3, max: 8, fallback: 6 });
export const DEFAULT_MAX_DISTANCE_M = 3500;
/** Fractions of the photo's width (W) and height (H). */
export const PIN_FRAME = Object.freeze({
  side: 0.04,
  belowHorizon: 0.012,
  bottom: 0.95,
  dotGapW: 0.07,
  dotGapH: 0.035,
  labelMargin: 0.004,
});

export interface LabelSize {
  width: number;
  height: number;
  /** For a minimal label, how far either side of its anchor a leg may end. */
  reach?: number | null;
}

export interface ReservedPin {
  id: string;
  u: number;
  v: number;
  labelWidth?: number;
  labelHeight?: number;
}

export interface PinChoiceOptions {
  imageWidth: number;
  imageHeight: number;
  /** The horizon's row, or the row at column u (a photo with a crop angle). */
  horizonV: number | ((u: number) => number);
  maxPins?: number;
  maxDistanceM?: number;
  /** Pins already on the photo. */
  reserved?: readonly ReservedPin[];
  /** Areas other overlays occupy. */
  blocked?: readonly PlaceArea[];
  /** The label box of a place; without it only the dots are placed. */
  labelBox?: (c: AutoPoiCandidate) => LabelSize | null;
  /** Place labels with the free-place search. */
  arrange?: boolean;
  lineWidth?: number;
  /** The dot's box relative to the dot. */
  dotRect?: Box | null;
}

export interface ChosenPin extends AutoPoiCandidate {
  labelDx: number;
  labelDy?: number;
}

/** Pins wanted: the requested total clamped to 3..8 (6 when unusable), less the pins already there. */
export function pinsWanted(maxPins: number | undefined, reservedCount: number): number {
  const total = typeof maxPins === "number" && Number.isFinite(maxPins) ? Math.round(maxPins) : PIN_LIMITS.fallback;
  return Math.max(0, Math.min(PIN_LIMITS.max, Math.max(PIN_LIMITS.min, total)) - reservedCount);
}

const horizonAt = (o: PinChoiceOptions, u: number) => (typeof o.horizonV === "function" ? o.horizonV(u) : o.horizonV);

/** A label standing on its dot, centred: relative to the dot. */
const standingBox = (s: LabelSize): Box => [-s.width / 2, -s.height, s.width / 2, 0];

function usableSize(s: LabelSize | null | undefined): s is LabelSize {
  return !!s && Number.isFinite(s.width) && Number.isFinite(s.height) && s.width >= 0 && s.height >= 0;
}

/** Whether a label of this size fits in the frame over a dot at (u, v). */
export function labelFits(o: PinChoiceOptions, u: number, v: number, size: LabelSize): boolean {
  const W = o.imageWidth;
  if (o.arrange) {
    const reach = size.reach ?? null;
    return labelCandidates({ x: u, y: v }, standingBox(size), { width: W, height: o.imageHeight }, W, reach).length > 0;
  }
  return size.width <= W - 2 * PIN_FRAME.labelMargin * W && v - size.height >= 0;
}

function eligible(c: AutoPoiCandidate, o: PinChoiceOptions, maxDistanceM: number): boolean {
  const W = o.imageWidth, H = o.imageHeight;
  const { u, v, distanceM } = c;
  if (c.visible !== true || !Number.isFinite(u) || !Number.isFinite(v) || !Number.isFinite(distanceM)) return false;
  if (u! < PIN_FRAME.side * W || u! > (1 - PIN_FRAME.side) * W) return false;
  const h = horizonAt(o, u!);
  if (!Number.isFinite(h) || v! < h + PIN_FRAME.belowHorizon * H || v! > PIN_FRAME.bottom * H) return false;
  if (distanceM! > maxDistanceM) return false;
  if (c.starred === undefined && !passesNameTests(c)) return false;
  if (o.labelBox) {
    const size = o.labelBox(c);
    if (usableSize(size) && !labelFits(o, u!, v!, size)) return false;
  }
  return true;
}

const byId = (a: AutoPoiCandidate, b: AutoPoiCandidate) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/** Better found candidate first: higher score, then nearer, then id. */
export function compareFound(a: AutoPoiCandidate, b: AutoPoiCandidate): number {
  return autoPoiScore(b) - autoPoiScore(a) || a.distanceM! - b.distanceM! || byId(a, b);
}

function compareStarred(a: AutoPoiCandidate, b: AutoPoiCandidate): number {
  return a.starred! - b.starred! || a.distanceM! - b.distanceM! || byId(a, b);
}

/** The starred list, and the found candidates' categories each sorted, best category first. */
export function pinOrder(eligibleCandidates: readonly AutoPoiCandidate[]): {
  starred: AutoPoiCandidate[];
  categories: { id: string; candidates: AutoPoiCandidate[] }[];
} {
  const starred = eligibleCandidates.filter((c) => c.starred !== undefined).sort(compareStarred);
  const groups = new Map<string, AutoPoiCandidate[]>();
  for (const c of eligibleCandidates) {
    if (c.starred !== undefined) continue;
    const key = c.categoryId ?? "";
    const list = groups.get(key);
    if (list) list.push(c);
    else groups.set(key, [c]);
  }
  const categories = [...groups].map(([id, list]) => ({ id, candidates: list.sort(compareFound) }));
  categories.sort((a, b) => compareFound(a.candidates[0]!, b.candidates[0]!) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  return { starred, categories };
}

interface Placed {
  c: AutoPoiCandidate;
  dot: { x: number; y: number };
  size: LabelSize | null;
  /** Label offset from the dot. */
  dx: number;
  dy: number;
  /** With the free-place search: the label's box and legs as they stand. */
  label: Box | null;
  legs: Box[];
}

const overlaps = (a: Box, b: Box, t: number) => a[0] < b[2] + t && b[0] < a[2] + t && a[1] < b[3] + t && b[1] < a[3] + t;

/** A label centred over its dot, pushed sideways to stay the margin inside the frame: box and push. */
function centredLabel(u: number, v: number, s: LabelSize, W: number): { box: Box; dx: number } {
  const m = PIN_FRAME.labelMargin * W;
  let left = u - s.width / 2;
  let dx = 0;
  if (left < m) dx = m - left;
  else if (left + s.width > W - m) dx = W - m - (left + s.width);
  left += dx;
  return { box: [left, v - s.height, left + s.width, v], dx };
}

const labelAreas = (r: PlacedLabel): PlaceArea[] => [
  { kind: "label", rect: r.box },
  ...r.legs.map((l): PlaceArea => ({ kind: "leg", rect: l })),
];

/** The state of one choice: the pins placed so far and the space they take. */
class Board {
  readonly W: number;
  readonly H: number;
  readonly dots: { x: number; y: number }[] = [];
  /** Without the free-place search: label boxes (reserved and chosen). */
  readonly boxes: Box[] = [];
  /** With it: fixed areas (blocked, reserved dots and labels). */
  readonly fixed: PlaceArea[] = [];
  readonly chosen: Placed[] = [];
  readonly dotRect: Box;

  constructor(readonly o: PinChoiceOptions, readonly withLabels: boolean) {
    this.W = o.imageWidth;
    this.H = o.imageHeight;
    this.dotRect = o.dotRect ?? [0, 0, 0, 0];
    const arrange = withLabels && !!o.arrange;
    if (arrange) this.fixed.push(...(o.blocked ?? []));
    for (const r of o.reserved ?? []) {
      if (!Number.isFinite(r.u) || !Number.isFinite(r.v)) continue;
      this.dots.push({ x: r.u, y: r.v });
      if (arrange) this.fixed.push({ kind: "dot", rect: this.dotAt(r.u, r.v) });
      const size = { width: r.labelWidth ?? NaN, height: r.labelHeight ?? NaN };
      if (!withLabels || !usableSize(size)) continue;
      const { box } = centredLabel(r.u, r.v, size, this.W);
      if (arrange) this.fixed.push({ kind: "label", rect: box });
      else this.boxes.push(box);
    }
  }

  dotAt(x: number, y: number): Box {
    const d = this.dotRect;
    return [x + d[0], y + d[1], x + d[2], y + d[3]];
  }

  tooClose(u: number, v: number): boolean {
    const gw = PIN_FRAME.dotGapW * this.W, gh = PIN_FRAME.dotGapH * this.H;
    return this.dots.some((d) => Math.abs(d.x - u) <= gw && Math.abs(d.y - v) <= gh);
  }

  /** Areas the chosen pins take, all but the labels (and legs) of `skip` and the dot of `self`. */
  chosenAreas(skip?: ReadonlySet<Placed>, self?: Placed): PlaceArea[] {
    const out: PlaceArea[] = [];
    for (const p of this.chosen) {
      if (p !== self) out.push({ kind: "dot", rect: this.dotAt(p.dot.x, p.dot.y) });
      if (skip?.has(p) || !p.label) continue;
      out.push({ kind: "label", rect: p.label });
      for (const l of p.legs) out.push({ kind: "leg", rect: l });
    }
    return out;
  }

  place(p: Placed, areas: PlaceArea[]) {
    return placeLabel({
      dot: p.dot,
      box: standingBox(p.size!),
      dotBox: this.o.dotRect ?? null,
      lineWidth: this.o.lineWidth ?? 0,
      legReach: p.size!.reach ?? null,
      imageWidth: this.W,
      imageHeight: this.H,
      areas,
    });
  }

  /** Places a candidate when it fits; answers whether it did. */
  tryPlace(c: AutoPoiCandidate): boolean {
    const u = c.u!, v = c.v!;
    if (this.tooClose(u, v)) return false;
    const raw = this.withLabels && this.o.labelBox ? this.o.labelBox(c) : null;
    const size = usableSize(raw) ? raw : null;
    const p: Placed = { c, dot: { x: u, y: v }, size, dx: 0, dy: 0, label: null, legs: [] };
    if (size && this.o.arrange) {
      if (!this.placeAmong(p)) return false;
    } else if (size) {
      const { box, dx } = centredLabel(u, v, size, this.W);
      const grow = PIN_FRAME.labelMargin * this.W;
      if (this.boxes.some((b) => overlaps(box, b, 2 * grow))) return false;
      this.boxes.push(box);
      p.dx = dx;
    }
    this.chosen.push(p);
    this.dots.push(p.dot);
    return true;
  }

  /**
   * The free-place search for a new label. When it finds no place because the
   * new dot lies under labels of this run only, those labels are placed again
   * around the new dot; all of them and the new one must find a place, or
   * nothing changes.
   */
  private placeAmong(p: Placed): boolean {
    const found = this.place(p, [...this.fixed, ...this.chosenAreas()]);
    if (found) {
      this.settle(p, found);
      return true;
    }
    const t = ARRANGE.marginPerWidth * this.W - ARRANGE.overlapSlack;
    const dot = this.dotAt(p.dot.x, p.dot.y);
    if (this.fixed.some((a) => a.kind === "label" && overlaps(dot, a.rect, t))) return false;
    const covering = this.chosen.filter((q) => q.label && overlaps(dot, q.label, t));
    if (covering.length === 0) return false;
    const moving = new Set(covering);
    const newDot: PlaceArea = { kind: "dot", rect: dot };
    const moved = new Map<Placed, PlacedLabel>();
    const movedAreas = () => [...moved.values()].flatMap(labelAreas);
    for (const q of covering) {
      const r = this.place(q, [...this.fixed, ...this.chosenAreas(moving, q), newDot, ...movedAreas()]);
      if (!r) return false;
      moved.set(q, r);
    }
    const areas = [...this.fixed, ...this.chosenAreas(moving), ...movedAreas()];
    const mine = this.place(p, areas);
    if (!mine) return false;
    for (const [q, r] of moved) this.settle(q, r);
    this.settle(p, mine);
    return true;
  }

  private settle(p: Placed, r: PlacedLabel) {
    p.dx = r.offset.x;
    p.dy = r.offset.y;
    p.label = r.box;
    p.legs = r.legs;
  }
}

function run(candidates: readonly AutoPoiCandidate[], o: PinChoiceOptions, withLabels: boolean): Placed[] {
  const maxDistanceM = Number.isFinite(o.maxDistanceM) ? o.maxDistanceM! : DEFAULT_MAX_DISTANCE_M;
  const opts = withLabels ? o : { ...o, labelBox: undefined, arrange: false };
  let wanted = pinsWanted(o.maxPins, (o.reserved ?? []).length);
  if (wanted === 0) return [];
  const { starred, categories } = pinOrder(candidates.filter((c) => eligible(c, opts, maxDistanceM)));
  const board = new Board(o, withLabels);
  const taken = new Set((o.reserved ?? []).map((r) => r.id));
  const offer = (c: AutoPoiCandidate) => {
    if (taken.has(c.id)) return false;
    if (!board.tryPlace(c)) return false;
    taken.add(c.id);
    wanted--;
    return true;
  };
  for (const c of starred) {
    if (wanted === 0) break;
    offer(c);
  }
  const queues = categories.map((g) => [...g.candidates]);
  let progress = true;
  while (wanted > 0 && progress) {
    progress = false;
    for (const q of queues) {
      if (wanted === 0) break;
      while (q.length > 0) {
        if (offer(q.shift()!)) {
          progress = true;
          break;
        }
      }
    }
  }
  return board.chosen;
}

/** The pins for a photo, in the order they were placed, each with its label offset. */
export function selectAutoPoiPins(candidates: readonly AutoPoiCandidate[], options: PinChoiceOptions): ChosenPin[] {
  return run(candidates, options, true).map((p) => {
    const out: ChosenPin = { ...p.c, labelDx: p.dx + 0 };
    if (p.dy !== 0) out.labelDy = p.dy;
    return out;
  });
}

export interface LeftOut {
  /** Left out because their label would cover others. */
  cover: number;
  /** Left out because their label would not fit inside the photo. */
  notFit: number;
}

/**
 * Pins the labels cost: the choice made again with dots only says how many
 * pins the photo could take; those it picked that the real choice did not
 * and whose label cannot fit the frame count as "not fit", the rest as
 * "cover".
 */
export function leftOutCounts(
  candidates: readonly AutoPoiCandidate[],
  options: PinChoiceOptions,
  chosen: readonly { id: string }[],
): LeftOut {
  const wanted = pinsWanted(options.maxPins, (options.reserved ?? []).length);
  const dotsOnly = run(candidates, options, false);
  const total = Math.max(0, Math.min(wanted, dotsOnly.length) - chosen.length);
  if (total === 0 || !options.labelBox) return { cover: total, notFit: 0 };
  const real = new Set(chosen.map((c) => c.id));
  let notFit = 0;
  for (const p of dotsOnly) {
    if (real.has(p.c.id)) continue;
    const size = options.labelBox(p.c);
    if (usableSize(size) && !labelFits(options, p.dot.x, p.dot.y, size)) notFit++;
  }
  notFit = Math.min(total, notFit);
  return { cover: total - notFit, notFit };
}
