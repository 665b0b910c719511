// Label arrangement: moves the labels that overlap something or cross the
// frame's edge to free places nearby, leaves hand-placed labels where they
// are, prefers small moves upward and toward the centre, and reports what it
// could not solve. Pure and deterministic: every order and tie-break is fixed.
//
// Coordinates are photo pixels, y down. Boxes are [left, top, right, bottom].
// With a crop, everything is worked in the crop's frame (its own orientation)
// and offsets are mapped back to the photo's orientation when stored.
import type { Box } from "../preview";

export type { Box };

export interface Point {
  x: number;
  y: number;
}

export interface ArrangeCrop {
  cx: number;
  cy: number;
  w: number;
  h: number;
  angleDeg: number;
}

export interface ArrangeLabel {
  id: string;
  /** The dot: projected position plus the dot's base offset. */
  dot: Point;
  /** The label's current offset from the dot, or null for none. */
  offset: Point | null;
  /** Placed by hand: never moved. */
  fixed: boolean;
  /** Relative to the label's anchor point (dot + offset), in the frame's orientation. */
  box: Box;
  /** The dot's box relative to the dot, when base dots are shown. */
  dotBox?: Box | null;
  lineWidth: number;
  /** Null for a boxed label; for a minimal label, how far either side of its anchor a leg may end. */
  legReach: number | null;
}

export interface ArrangeObstacle {
  kind: "marker" | "boundaryText";
  id: string;
  at: Point;
  box: Box;
}

export interface ArrangeInput {
  imageWidth: number;
  imageHeight: number;
  crop: ArrangeCrop | null;
  labels: readonly ArrangeLabel[];
  obstacles: readonly ArrangeObstacle[];
}

export interface LabelConflict {
  edge: boolean;
  overlap: boolean;
  leg: boolean;
}

export interface ArrangeOutput {
  /** New offsets of the labels that changed; null for (0, 0). */
  offsets: Record<string, Point | null>;
  moved: string[];
  unplaced: string[];
  handPlacedInConflict: string[];
  conflicts: Record<string, LabelConflict>;
  inConflict: string[];
  operations: number;
}

export interface Candidate {
  dx: number;
  dy: number;
  cost: number;
  side: 0 | 1;
  index: number;
}

export const ARRANGE = Object.freeze({
  marginPerWidth: 0.004,
  snapPerWidth: 8 / 1000,
  rows: 4,
  shifts: Object.freeze([0, -0.5, 0.5, -1, 1, -1.5, 1.5]),
  horizontalWeight: 1.25,
  legThreshold: 0.05,
  overlapSlack: 0.02,
  edgeSlack: 1e-6,
  searchBudget: 250000,
  groupBudget: 125000,
});

/** Sets an own entry, also for ids such as "__proto__". */
export function setEntry<T>(record: Record<string, T>, key: string, value: T): void {
  Object.defineProperty(record, key, { value, enumerable: true, writable: true, configurable: true });
}

/** An own entry of a record, or undefined. */
export function entryOf<T>(record: Readonly<Record<string, T>> | null | undefined, key: string): T | undefined {
  return record && Object.hasOwn(record, key) ? record[key] : undefined;
}

/** Round to 0.01 pixel; -0 and NaN are written 0. */
export function round01(v: number): number {
  const r = Math.round(v * 100) / 100;
  return r === 0 || Number.isNaN(r) ? 0 : r;
}

const finite = Number.isFinite;

function boxOk(b: unknown): b is Box {
  return (
    Array.isArray(b) && b.length === 4 && b.every((v) => typeof v === "number" && finite(v)) && b[0] <= b[2] && b[1] <= b[3]
  );
}

// ---------------------------------------------------------------------------
// Candidates

/**
 * The places a label may take above its dot, best first: rows 0..3 up, each
 * with the seven sideways shifts, fitted into the frame less its margin.
 */
export function labelCandidates(
  dot: Point,
  box: Box,
  frame: { width: number; height: number },
  imageWidth: number,
  reach: number | null,
): Candidate[] {
  const margin = ARRANGE.marginPerWidth * imageWidth;
  const snap = ARRANGE.snapPerWidth * imageWidth;
  const r0 = Math.max(0, reach ?? 0);
  const bw = box[2] - box[0], bh = box[3] - box[1];
  const W = frame.width, H = frame.height;
  if (bw > W - 2 * margin || bh > H - 2 * margin) return [];
  const stepX = bw + margin, stepY = bh + margin;
  const out: Candidate[] = [];
  let index = -1;
  for (let r = 0; r < ARRANGE.rows; r++) {
    for (const s of ARRANGE.shifts) {
      index++;
      let dx = s * stepX;
      let dy = -r * stepY;
      let pushedRight = false, pushedLeft = false, pushedDown = false;
      const left = dot.x + dx + box[0];
      const right = dot.x + dx + box[2];
      if (left < margin) {
        dx += margin - left;
        pushedRight = true;
      } else if (right > W - margin) {
        dx -= right - (W - margin);
        pushedLeft = true;
      }
      const top = dot.y + dy + box[1];
      const bottom = dot.y + dy + box[3];
      if (top < margin) {
        dy += margin - top;
        pushedDown = true;
      } else if (bottom > H - margin) {
        dy -= bottom - (H - margin);
      }
      const o = Math.abs(dx) - r0;
      if (o > 0 && o < snap) {
        const h = dx >= 0 ? 1 : -1;
        const clamped = pushedLeft || pushedRight;
        const pushedToward = h > 0 ? pushedRight : pushedLeft;
        dx = !clamped || pushedToward ? h * (r0 + snap) : h * r0;
      }
      if (dy > -snap && dy < 0) dy = pushedDown ? 0 : -snap;
      if (dy > 0) continue;
      const e = ARRANGE.edgeSlack;
      const bl = dot.x + dx + box[0], br = dot.x + dx + box[2];
      const bt = dot.y + dy + box[1], bb = dot.y + dy + box[3];
      if (bl < margin - e || bt < margin - e || br > W - margin + e || bb > H - margin + e) continue;
      if (Math.abs(dx) > 1.5 * stepX || -dy > 3 * stepY) continue;
      dx += 0; // no -0
      dy += 0;
      if (out.some((c) => c.dx === dx && c.dy === dy)) continue;
      const towardCentre = (dot.x > W / 2 && dx < 0) || (dot.x < W / 2 && dx > 0);
      out.push({
        dx,
        dy,
        cost: -dy / stepY + ARRANGE.horizontalWeight * (Math.abs(dx) / stepX),
        side: dx === 0 || towardCentre ? 0 : 1,
        index,
      });
    }
  }
  out.sort((a, b) => a.cost - b.cost || a.side - b.side || a.index - b.index);
  return out;
}

// ---------------------------------------------------------------------------
// Spots

interface Spot {
  box: Box;
  legs: Box[];
  bound: Box;
}

/** Box, legs and their union of a label at frame offset (dx, dy) from its dot. */
function spotAt(dot: Point, box: Box, half: number, reach: number | null, dx: number, dy: number): Spot {
  const b: Box = [dot.x + dx + box[0], dot.y + dy + box[1], dot.x + dx + box[2], dot.y + dy + box[3]];
  const legs: Box[] = [];
  const t = ARRANGE.legThreshold;
  if (Math.abs(dy) > t) legs.push([dot.x - half, Math.min(dot.y, dot.y + dy), dot.x + half, Math.max(dot.y, dot.y + dy)]);
  const cx = dot.x + dx;
  const k = reach === null ? cx : Math.min(Math.max(dot.x, cx - reach), cx + reach);
  if (Math.abs(k - dot.x) > t) legs.push([Math.min(dot.x, k), dot.y + dy - half, Math.max(dot.x, k), dot.y + dy + half]);
  const bound: Box = [...b];
  for (const l of legs) {
    if (l[0] < bound[0]) bound[0] = l[0];
    if (l[1] < bound[1]) bound[1] = l[1];
    if (l[2] > bound[2]) bound[2] = l[2];
    if (l[3] > bound[3]) bound[3] = l[3];
  }
  return { box: b, legs, bound };
}

// ---------------------------------------------------------------------------
// arrangeLabels

interface Cand extends Candidate {
  /** Stored offset: photo orientation, rounded. */
  stored: Point;
  spot: Spot;
  clear: -1 | 0 | 1;
}

interface Lab {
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

const STAY = -1;

interface Score {
  left: number;
  moved: number;
  cost: number;
  cross: number;
}

function better(a: Score, b: Score): boolean {
  if (a.left !== b.left) return a.left < b.left;
  if (a.moved !== b.moved) return a.moved < b.moved;
  if (a.cost !== b.cost) return a.cost < b.cost;
  return a.cross < b.cross;
}

function fail(message: string): never {
  throw new RangeError(`arrangeLabels: ${message}`);
}

export function arrangeLabels(input: ArrangeInput, options: { searchBudget?: number } = {}): ArrangeOutput {
  const budget = options.searchBudget ?? ARRANGE.searchBudget;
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
  const tPlace = margin - ARRANGE.overlapSlack; // placing candidates
  const tJudge = margin - T; // judging existing positions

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
  const obstacles: { kind: string; id: string; abs: Box }[] = [];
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
  const n = labs.length;

  // ---- the tests, each box overlap counted
  let ops = 0;
  const overlap = (a: Box, b: Box, t: number) => {
    ops++;
    return a[0] < b[2] + t && b[0] < a[2] + t && a[1] < b[3] + t && b[1] < a[3] + t;
  };
  const outsideFrame = (b: Box, t: number) => b[0] < t || b[1] < t || b[2] > W - t || b[3] > H - t;
  const blocked = (i: number, s: Spot, slack: number) => {
    const t = margin - slack;
    if (outsideFrame(s.box, t)) return true;
    for (const o of obstacles) if (overlap(s.box, o.abs, t)) return true;
    for (let j = 0; j < n; j++) {
      const d = labs[j]!.dotAbs;
      if (j !== i && d && overlap(s.box, d, t)) return true;
    }
    return false;
  };
  const clash = (a: Spot, b: Spot, t: number) => {
    if (!overlap(a.bound, b.bound, t)) return false;
    if (overlap(a.box, b.box, t)) return true;
    for (const l of b.legs) if (overlap(a.box, l, t)) return true;
    for (const l of a.legs) if (overlap(l, b.box, t)) return true;
    return false;
  };
  const acceptable = (i: number) => {
    const L = labs[i]!;
    const ax = Math.abs(L.off.x);
    const e = Math.max(0, L.reach === null ? ax : ax - L.reach);
    const ay = Math.abs(L.off.y);
    return (e <= T || e >= snap - T) && (ay <= T || ay >= snap - T) && L.off.y <= T;
  };
  const candsOf = (i: number): Cand[] => {
    const L = labs[i]!;
    if (L.cands) return L.cands;
    const list = labelCandidates(L.dot, L.box, { width: W, height: H }, IW, L.reach);
    L.cands = list.map((c): Cand => {
      const back = toImageV(c.dx, c.dy);
      const stored = { x: round01(back.x), y: round01(back.y) };
      const f = toFrameV(stored);
      const spot = spotAt(L.dot, L.box, L.half, L.reach, f.x, f.y);
      return { dx: c.dx, dy: c.dy, cost: c.cost, side: c.side, index: c.index, stored, spot, clear: -1 };
    });
    return L.cands;
  };
  const isClear = (i: number, c: Cand) => {
    if (c.clear === -1) c.clear = blocked(i, c.spot, ARRANGE.overlapSlack) ? 0 : 1;
    return c.clear === 1;
  };

  // ---- state of the placement
  const spot: Spot[] = labs.map((l) => l.cur);
  const cand: (Cand | null)[] = new Array(n).fill(null);
  const placed = new Uint8Array(n);
  const unplaced = new Uint8Array(n);
  const stayed = new Uint8Array(n);

  const crossings = (i: number, s: Spot, others: (j: number) => boolean) => {
    let count = 0;
    for (const leg of s.legs) {
      for (const m of markers) if (overlap(leg, m.abs, 0)) count++;
      for (let j = 0; j < n; j++) {
        if (j === i || !others(j)) continue;
        for (const l2 of spot[j]!.legs) if (overlap(leg, l2, 0)) count++;
      }
    }
    return count;
  };
  const isPlaced = (j: number) => placed[j] === 1;
  const clashesPlaced = (i: number, s: Spot, t: number) => {
    for (let j = 0; j < n; j++) if (j !== i && placed[j] && clash(s, spot[j]!, t)) return true;
    return false;
  };

  // 1-2. Conflicts before arranging.
  const inConflict: string[] = [];
  for (let i = 0; i < n; i++) {
    let bad = blocked(i, labs[i]!.cur, T) || (!labs[i]!.fixed && !acceptable(i));
    for (let j = 0; j < n && !bad; j++) if (j !== i && clash(labs[i]!.cur, labs[j]!.cur, tJudge)) bad = true;
    if (bad) inConflict.push(labs[i]!.id);
  }

  // 3. Hand-placed labels, then the acceptable labels that are free, stay.
  for (let i = 0; i < n; i++) if (labs[i]!.fixed) placed[i] = 1;
  const toPlace: number[] = [];
  for (let i = 0; i < n; i++) {
    if (labs[i]!.fixed) continue;
    if (acceptable(i) && !blocked(i, labs[i]!.cur, T) && !clashesPlaced(i, labs[i]!.cur, tJudge)) {
      placed[i] = 1;
      stayed[i] = 1;
    } else {
      toPlace.push(i);
    }
  }

  // 4. Greedy placement.
  const bestCandidate = (i: number): Cand | null => {
    let best: Cand | null = null;
    let bestX = Infinity;
    let cost: number | null = null;
    for (const c of candsOf(i)) {
      if (cost !== null && c.cost !== cost) break;
      if (!isClear(i, c) || clashesPlaced(i, c.spot, tPlace)) continue;
      cost = c.cost;
      const x = crossings(i, c.spot, isPlaced);
      if (x < bestX) {
        best = c;
        bestX = x;
        if (x === 0) break;
      }
    }
    return best;
  };
  const put = (i: number, c: Cand | null) => {
    cand[i] = c;
    spot[i] = c ? c.spot : labs[i]!.cur;
    placed[i] = 1;
  };
  const greedy = (list: readonly number[]) => {
    const pass: number[] = [];
    const displaced = new Uint8Array(n);
    for (const i of list) {
      placed[i] = 0;
      const c = bestCandidate(i);
      if (c) {
        put(i, c);
        pass.push(i);
        continue;
      }
      if (displaceOne(i, pass, displaced)) {
        pass.push(i);
        continue;
      }
      put(i, null);
      unplaced[i] = 1;
      // Labels of this pass that now clash with a label left in place move again, or stay too.
      const queue = [i];
      while (queue.length > 0) {
        const u = queue.shift()!;
        for (const p of pass) {
          if (p === u || !placed[p] || unplaced[p] || !cand[p] || !clash(spot[p]!, spot[u]!, tPlace)) continue;
          placed[p] = 0;
          const again = bestCandidate(p);
          if (again) put(p, again);
          else {
            put(p, null);
            unplaced[p] = 1;
            queue.push(p);
          }
        }
      }
    }
  };
  // Lifts one label placed earlier in this pass that alone blocks a clear
  // candidate, and keeps the swap when the lifted label finds a new place.
  const displaceOne = (i: number, pass: readonly number[], displaced: Uint8Array): boolean => {
    // The clear candidates that exactly one placed label blocks, by blocker.
    const blockedBy = new Map<number, Cand[]>();
    for (const c of candsOf(i)) {
      if (!isClear(i, c)) continue;
      let only = -1;
      let count = 0;
      for (let j = 0; j < n && count < 2; j++) {
        if (j !== i && placed[j] && clash(c.spot, spot[j]!, tPlace)) {
          only = j;
          count++;
        }
      }
      if (count !== 1) continue;
      const list = blockedBy.get(only);
      if (list) list.push(c);
      else blockedBy.set(only, [c]);
    }
    if (blockedBy.size === 0) return false;
    for (let k = pass.length - 1; k >= 0; k--) {
      const b = pass[k]!;
      if (displaced[b] || !placed[b] || unplaced[b]) continue;
      const blocks = blockedBy.get(b);
      if (!blocks) continue;
      const saved = cand[b]!;
      placed[b] = 0;
      for (const c of blocks) {
        put(i, c);
        const again = bestCandidate(b);
        if (again) {
          put(b, again);
          displaced[b] = 1;
          return true;
        }
        placed[i] = 0;
        cand[i] = null;
        spot[i] = labs[i]!.cur;
      }
      put(b, saved);
    }
    return false;
  };

  greedy(toPlace);

  // 5. Repair.
  const countUnplaced = () => unplaced.reduce((a, v) => a + v, 0);
  for (let round = 0; round < 4 * n + 8; round++) {
    const freed: number[] = [];
    for (let i = 0; i < n; i++) {
      if (!stayed[i] || !placed[i]) continue;
      for (let j = 0; j < n; j++) {
        if (unplaced[j] && j !== i && clash(spot[i]!, spot[j]!, tJudge)) {
          freed.push(i);
          break;
        }
      }
    }
    if (freed.length > 0) {
      for (const i of freed) {
        placed[i] = 0;
        stayed[i] = 0;
      }
      greedy(freed);
      continue;
    }
    const before = countUnplaced();
    if (before === 0) break;
    const again: number[] = [];
    for (let i = 0; i < n; i++) {
      if (!unplaced[i]) continue;
      again.push(i);
      unplaced[i] = 0;
      placed[i] = 0;
      cand[i] = null;
      spot[i] = labs[i]!.cur;
    }
    greedy(again);
    if (countUnplaced() < before) continue;
    let any = false;
    for (let i = 0; i < n; i++) {
      if (!unplaced[i]) continue;
      const c = bestCandidate(i);
      if (c) {
        put(i, c);
        unplaced[i] = 0;
        any = true;
      }
    }
    if (!any) break;
  }

  // 6. Exhaustive search over the labels that still need a move.
  const greedyChoice = cand.slice();
  let searched = false;
  if (budget > 0 && labs.some((l) => !l.fixed)) {
    search();
    searched = true;
  }

  function search() {
    const start = ops;
    const movedBefore = new Uint8Array(n);
    const greedyMoved: number[] = [];
    for (let i = 0; i < n; i++) if (cand[i]) greedyMoved.push(i);
    for (let round = 1; ; round++) {
      if (budget - (ops - start) <= 0) return;
      // a. Who needs a move.
      const need: number[] = [];
      const inNeed = new Uint8Array(n);
      for (let i = 0; i < n; i++) {
        if (labs[i]!.fixed) continue;
        const s = spot[i]!;
        let needs = (!movedBefore[i] && !acceptable(i)) || blocked(i, s, T);
        for (let j = 0; j < n && !needs; j++) if (j !== i && clash(s, spot[j]!, tJudge)) needs = true;
        if (needs) {
          need.push(i);
          inNeed[i] = 1;
        }
      }
      if (need.length === 0) return;
      const inContext = (j: number) => !inNeed[j];

      // b. What each can do against the context.
      const m = need.length;
      const canStay = new Uint8Array(m);
      const opts: { c: Cand; cross: number }[][] = [];
      const clashesContext = (i: number, s: Spot, t: number) => {
        for (let j = 0; j < n; j++) if (j !== i && !inNeed[j] && clash(s, spot[j]!, t)) return true;
        return false;
      };
      need.forEach((i, a) => {
        const cur = labs[i]!.cur;
        canStay[a] = acceptable(i) && !blocked(i, cur, T) && !clashesContext(i, cur, tJudge) ? 1 : 0;
        const list: { c: Cand; cross: number }[] = [];
        for (const c of candsOf(i)) {
          if (!isClear(i, c) || clashesContext(i, c.spot, tPlace)) continue;
          list.push({ c, cross: crossings(i, c.spot, inContext) });
        }
        list.sort((x, y) => x.c.cost - y.c.cost || x.cross - y.cross || x.c.index - y.c.index);
        opts.push(list);
      });
      const spotOf = (a: number, v: number) => (v === STAY ? labs[need[a]!]!.cur : opts[a]![v]!.c.spot);

      // c. Groups of labels whose possible places touch.
      const unions: Box[] = need.map((i, a) => {
        const u: Box = [...labs[i]!.cur.bound];
        for (const o of opts[a]!) {
          const b = o.c.spot.bound;
          if (b[0] < u[0]) u[0] = b[0];
          if (b[1] < u[1]) u[1] = b[1];
          if (b[2] > u[2]) u[2] = b[2];
          if (b[3] > u[3]) u[3] = b[3];
        }
        return u;
      });
      const someSpotTouches = (a: number, u: Box) => {
        if (overlap(labs[need[a]!]!.cur.bound, u, margin)) return true;
        for (const o of opts[a]!) if (overlap(o.c.spot.bound, u, margin)) return true;
        return false;
      };
      const parent = need.map((_, a) => a);
      const find = (a: number): number => (parent[a] === a ? a : (parent[a] = find(parent[a]!)));
      const neighbours: number[][] = need.map(() => []);
      for (let a = 0; a < m; a++) {
        for (let b = a + 1; b < m; b++) {
          if (!overlap(unions[a]!, unions[b]!, margin)) continue;
          if (!someSpotTouches(a, unions[b]!) || !someSpotTouches(b, unions[a]!)) continue;
          neighbours[a]!.push(b);
          neighbours[b]!.push(a);
          const ra = find(a), rb = find(b);
          if (ra !== rb) parent[Math.max(ra, rb)] = Math.min(ra, rb);
        }
      }
      const groupsByRoot = new Map<number, number[]>();
      for (let a = 0; a < m; a++) {
        const r = find(a);
        const g = groupsByRoot.get(r);
        if (g) g.push(a);
        else groupsByRoot.set(r, [a]);
      }
      const groups = [...groupsByRoot.values()].sort((x, y) => x[0]! - y[0]!);

      // d. Scores.
      const candValue = (a: number, c: Cand | null) => {
        if (!c) return STAY;
        const v = opts[a]!.findIndex((o) => o.c === c);
        return v;
      };
      const scoreOf = (g: readonly number[], val: Map<number, number | Cand>): Score | null => {
        const s: Score = { left: 0, moved: 0, cost: 0, cross: 0 };
        const spotFor = (a: number) => {
          const v = val.get(a)!;
          return typeof v === "number" ? spotOf(a, v) : v.spot;
        };
        const moves = (a: number) => val.get(a) !== STAY;
        for (const a of g) {
          const v = val.get(a)!;
          const i = need[a]!;
          if (v === STAY) {
            let left = !canStay[a];
            for (const b of g) {
              if (left) break;
              if (b !== a) left = clash(labs[i]!.cur, spotFor(b), moves(b) ? tPlace : tJudge);
            }
            if (left) s.left++;
            continue;
          }
          s.moved++;
          if (typeof v === "number") {
            s.cost += opts[a]![v]!.c.cost;
            s.cross += opts[a]![v]!.cross;
          } else {
            // A greedy place that is not among the options.
            if (!isClear(i, v) || clashesContext(i, v.spot, tPlace)) return null;
            s.cost += v.cost;
            s.cross += crossings(i, v.spot, inContext);
          }
          const own = spotFor(a);
          for (const b of g) if (b !== a && clash(own, spotFor(b), tPlace)) return null;
        }
        return s;
      };

      // e. Start values.
      const startVal: Map<number, number | Cand>[] = [];
      const startScore: Score[] = [];
      const useGreedy = round === 1 && greedyMoved.every((i) => inNeed[i]);
      for (const g of groups) {
        const stay = new Map<number, number | Cand>(g.map((a) => [a, STAY]));
        const stayScore = scoreOf(g, stay)!;
        let chosen = stay;
        let chosenScore = stayScore;
        if (useGreedy) {
          const gv = new Map<number, number | Cand>();
          for (const a of g) {
            const c = cand[need[a]!] ?? null;
            const v = candValue(a, c);
            gv.set(a, c && v < 0 ? c : v);
          }
          const gs = scoreOf(g, gv);
          if (gs && !better(stayScore, gs)) {
            chosen = gv;
            chosenScore = gs;
          }
        }
        startVal.push(chosen);
        startScore.push(chosenScore);
      }

      // f. Search the groups that still leave a label, smallest first.
      const order = groups
        .map((_g, k) => k)
        .filter((k) => startScore[k]!.left > 0)
        .sort((x, y) => groups[x]!.length - groups[y]!.length || groups[x]![0]! - groups[y]![0]!);
      const best: (Map<number, number | Cand> | null)[] = groups.map(() => null);
      order.forEach((k, pos) => {
        const remaining = budget - (ops - start);
        const share = Math.min(ARRANGE.groupBudget, Math.floor(Math.max(0, remaining) / (order.length - pos)));
        best[k] = searchGroup(groups[k]!, startVal[k]!, startScore[k]!, share);
      });

      // g. Take the values.
      let changed = false;
      groups.forEach((g, k) => {
        const val = best[k] ?? startVal[k]!;
        for (const a of g) {
          const i = need[a]!;
          const v = val.get(a)!;
          const c = v === STAY ? null : typeof v === "number" ? opts[a]![v]!.c : v;
          if (c !== cand[i]) changed = true;
          cand[i] = c;
          spot[i] = c ? c.spot : labs[i]!.cur;
          if (c) movedBefore[i] = 1;
        }
      });
      if (!changed) return;

      // Backtracking with forward checking over one group, within its share.
      function searchGroup(
        g: readonly number[],
        startV: Map<number, number | Cand>,
        startS: Score,
        share: number,
      ): Map<number, number | Cand> {
        const limit = ops + share;
        const size = g.length;
        const pos = new Map<number, number>(g.map((a, p) => [a, p]));
        const nOpt = g.map((a) => opts[a]!.length);
        const nb = g.map((a) => neighbours[a]!.map((b) => pos.get(b)!));
        const stayOk = g.map((a) => canStay[a] === 1);
        const alive = g.map((_, p) => new Uint8Array(nOpt[p]!).fill(1));
        const aliveCount = Int32Array.from(nOpt);
        const stayForbidden = new Int32Array(size);
        const stayClash = new Int32Array(size);
        const value = new Int32Array(size).fill(-2);
        const cost = g.map((a) => opts[a]!.map((o) => o.c.cost));
        const cross = g.map((a) => opts[a]!.map((o) => o.cross));
        // Pairwise compatibility, filled on first use: 0 unknown, 1 compatible, 2 not.
        // Rows are the lower label's values, columns the higher one's; the
        // last row and column are staying.
        const compat: (Uint8Array | undefined)[] = new Array(size * size);
        const matrix = (lo: number, hi: number) => {
          let mat = compat[lo * size + hi];
          if (!mat) {
            mat = new Uint8Array((nOpt[lo]! + 1) * (nOpt[hi]! + 1));
            compat[lo * size + hi] = mat;
          }
          return mat;
        };
        const spotAtValue = (p: number, v: number) => spotOf(g[p]!, v === nOpt[p] ? STAY : v);
        // Whether value v of p (nOpt[p] for staying) rules out value w of q.
        const ruledOut = (mat: Uint8Array, cell: number, p: number, v: number, q: number, w: number) => {
          let m = mat[cell]!;
          if (m === 0) {
            m = v === nOpt[p] && w === nOpt[q] ? 1 : clash(spotAtValue(p, v), spotAtValue(q, w), tPlace) ? 2 : 1;
            mat[cell] = m;
          }
          return m === 2;
        };
        // Labels that clash while both stay leave each other (0 unknown, 1 no, 2 yes).
        const stayPair = new Uint8Array(size * size);
        const stayClashes = (p: number, q: number) => {
          const key = p < q ? p * size + q : q * size + p;
          if (stayPair[key] === 0) stayPair[key] = clash(labs[need[g[p]!]!]!.cur, labs[need[g[q]!]!]!.cur, tJudge) ? 2 : 1;
          return stayPair[key] === 2;
        };
        const leftWhenStaying = (p: number) => !stayOk[p] || stayForbidden[p]! > 0 || stayClash[p]! > 0;
        // Sums by depth, so that leaving a value restores them exactly.
        let left = 0, moved = 0;
        const costAt = new Float64Array(size + 1);
        const crossAt = new Float64Array(size + 1);
        let best: Score = startS;
        let bestVal = startV;
        // Whether the partial assignment, with every label that can only be
        // left counted as left, may still beat the best.
        const mayBeat = () => {
          let l = left;
          for (let p = 0; p < size; p++) if (value[p] === -2 && aliveCount[p] === 0 && leftWhenStaying(p)) l++;
          if (l !== best.left) return l < best.left;
          if (moved !== best.moved) return moved < best.moved;
          const c = costAt[depthNow]!;
          if (c !== best.cost) return c < best.cost;
          return crossAt[depthNow]! < best.cross;
        };
        // Undo trail: removed values (q * stride + w), forbidden stays, stay clashes.
        let maxOpt = 0;
        for (const k of nOpt) maxOpt = Math.max(maxOpt, k);
        const stride = maxOpt + 1;
        const removed: number[] = [];
        const forbade: number[] = [];
        const clashed: number[] = [];
        const valsAt = Array.from({ length: size + 1 }, () => new Int32Array(maxOpt + 1));

        let depthNow = 0;
        const dfs = (depth: number) => {
          if (ops >= limit) return;
          if (depth === size) {
            // Summed in the group's order, as the start value's score is.
            let c = 0, x = 0;
            for (let q = 0; q < size; q++) {
              const v = value[q]!;
              if (v !== STAY) {
                c += cost[q]![v]!;
                x += cross[q]![v]!;
              }
            }
            const score = { left, moved, cost: c, cross: x };
            if (better(score, best)) {
              best = score;
              bestVal = new Map(g.map((a, p) => [a, value[p]!]));
            }
            return;
          }
          ops += size;
          let p = -1;
          let fewest = Infinity;
          for (let q = 0; q < size; q++) {
            if (value[q] !== -2) continue;
            const count = aliveCount[q]! + (stayForbidden[q]! > 0 ? 0 : 1);
            if (count < fewest) {
              fewest = count;
              p = q;
            }
          }
          const vals = valsAt[depth]!;
          let nv = 0;
          const stayFirst = stayOk[p] && stayForbidden[p] === 0;
          if (stayFirst) vals[nv++] = STAY;
          for (let v = 0; v < nOpt[p]!; v++) if (alive[p]![v]) vals[nv++] = v;
          // Staying where a moved neighbour now stands is no value at all.
          if (!stayFirst && stayForbidden[p] === 0) vals[nv++] = STAY;
          for (let k = 0; k < nv; k++) {
            if (ops >= limit) return;
            ops += 1;
            const v = vals[k]!;
            value[p] = v;
            const markRemoved = removed.length, markForbade = forbade.length, markClashed = clashed.length;
            let leftAdded = 0;
            if (v === STAY) {
              for (const q of nb[p]!) {
                if (!stayClashes(p, q)) continue;
                const wasLeft = value[q] === STAY && leftWhenStaying(q);
                stayClash[q]!++;
                clashed.push(q);
                if (value[q] === STAY && !wasLeft) leftAdded++;
              }
              if (leftWhenStaying(p)) leftAdded++;
              costAt[depth + 1] = costAt[depth]!;
              crossAt[depth + 1] = crossAt[depth]!;
            } else {
              moved++;
              costAt[depth + 1] = costAt[depth]! + cost[p]![v]!;
              crossAt[depth + 1] = crossAt[depth]! + cross[p]![v]!;
            }
            left += leftAdded;
            depthNow = depth + 1;
            // Forward checking: neighbours lose the values this one rules out.
            let wiped = false;
            for (const q of nb[p]!) {
              if (value[q] !== -2) continue;
              ops += nOpt[q]! + 1;
              const aq = alive[q]!;
              const nq = nOpt[q]!;
              const vp = v === STAY ? nOpt[p]! : v;
              // Cell of (p's value, q's value w) in the pair's matrix.
              const mat = p < q ? matrix(p, q) : matrix(q, p);
              const base = p < q ? vp * (nq + 1) : vp;
              const step = p < q ? 1 : nOpt[p]! + 1;
              for (let w = 0; w < nq; w++) {
                if (aq[w] && ruledOut(mat, base + w * step, p, vp, q, w)) {
                  aq[w] = 0;
                  aliveCount[q]!--;
                  removed.push(q * stride + w);
                }
              }
              if (v !== STAY && ruledOut(mat, base + nq * step, p, vp, q, nq)) {
                stayForbidden[q]!++;
                forbade.push(q);
              }
              // A neighbour left without a candidate can still stay (counted
              // as left) unless a moved label now stands where it would stay.
              if (aliveCount[q] === 0 && stayForbidden[q]! > 0) {
                wiped = true;
                break;
              }
            }
            if (!wiped && mayBeat()) dfs(depth + 1);
            while (removed.length > markRemoved) {
              const e = removed.pop()!;
              const q = Math.floor(e / stride);
              alive[q]![e - q * stride] = 1;
              aliveCount[q]!++;
            }
            while (forbade.length > markForbade) stayForbidden[forbade.pop()!]!--;
            while (clashed.length > markClashed) stayClash[clashed.pop()!]!--;
            left -= leftAdded;
            if (v !== STAY) moved--;
            value[p] = -2;
          }
        };
        dfs(0);
        return bestVal;
      }
    }
  }

  // 7. Output of one set of choices.
  const outcome = (choice: readonly (Cand | null)[]) => {
    const offsets: Record<string, Point | null> = {};
    const moved: string[] = [];
    const isMoved = new Uint8Array(n);
    for (let i = 0; i < n; i++) {
      const c = choice[i];
      if (!c) continue;
      const L = labs[i]!;
      if (c.stored.x === L.orig.x && c.stored.y === L.orig.y) continue;
      setEntry(offsets, L.id, c.stored.x === 0 && c.stored.y === 0 ? null : { ...c.stored });
      moved.push(L.id);
      isMoved[i] = 1;
    }
    const finalSpot = (j: number) => (isMoved[j] ? choice[j]!.spot : labs[j]!.cur);
    const conflicts: Record<string, LabelConflict> = {};
    const unplacedIds: string[] = [];
    const handPlaced: string[] = [];
    for (let i = 0; i < n; i++) {
      if (isMoved[i]) continue;
      const L = labs[i]!;
      const s = L.cur;
      const edge = outsideFrame(s.box, tJudge);
      let over = false;
      for (const o of obstacles) if (!over && overlap(s.box, o.abs, tJudge)) over = true;
      for (let j = 0; j < n && !over; j++) {
        if (j === i) continue;
        const d = labs[j]!.dotAbs;
        if ((d && overlap(s.box, d, tJudge)) || clash(s, finalSpot(j), tJudge)) over = true;
      }
      const leg = !L.fixed && !acceptable(i);
      if (!edge && !over && !leg) continue;
      setEntry(conflicts, L.id, { edge, overlap: over, leg });
      (L.fixed ? handPlaced : unplacedIds).push(L.id);
    }
    return { offsets, moved, unplaced: unplacedIds, handPlacedInConflict: handPlaced, conflicts };
  };
  // The search scores a label left where it was inside its group only; where
  // it stays it may cover a label outside the group that the greedy phase had
  // freed. Its choices replace the greedy ones unless that leaves more labels
  // in conflict. (This comparison is not counted in the operations.)
  let final: readonly (Cand | null)[] = cand;
  if (searched) {
    const counted = ops;
    const left = (o: ReturnType<typeof outcome>) => o.unplaced.length + o.handPlacedInConflict.length;
    if (left(outcome(cand)) > left(outcome(greedyChoice))) final = greedyChoice;
    ops = counted;
  }
  return { ...outcome(final), inConflict, operations: ops };
}
