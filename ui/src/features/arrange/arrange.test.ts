// @vitest-environment node
import { describe, expect, it } from "vitest";
import { arrangeLabels, labelCandidates, round01, type ArrangeInput, type ArrangeLabel, type ArrangeOutput, type Box } from ".";
import { clusterScene, randomScene, seededRandom } from "./scenes";

const BOX: Box = [-100, -40, 100, 0];

function label(id: string, x: number, y: number, extra: Partial<ArrangeLabel> = {}): ArrangeLabel {
  return { id, dot: { x, y }, offset: null, fixed: false, box: BOX, lineWidth: 6, legReach: null, ...extra };
}

function scene(labels: ArrangeLabel[], extra: Partial<ArrangeInput> = {}): ArrangeInput {
  return { imageWidth: 4000, imageHeight: 3000, crop: null, labels, obstacles: [], ...extra };
}

// ---- an independent reading of the result: where each label ends, and what touches what

interface Placed {
  id: string;
  fixed: boolean;
  moved: boolean;
  off: { x: number; y: number };
  dot: { x: number; y: number };
  box: Box;
  legs: Box[];
  dotBox: Box | null;
  reach: number | null;
}

function finalPlaces(input: ArrangeInput, out: ArrangeOutput): { placed: Placed[]; obstacles: Box[]; fw: number; fh: number } {
  const c = input.crop;
  const a = c ? (c.angleDeg * Math.PI) / 180 : 0;
  const point = (p: { x: number; y: number }) =>
    c
      ? { x: Math.cos(a) * (p.x - c.cx) + Math.sin(a) * (p.y - c.cy) + c.w / 2, y: -Math.sin(a) * (p.x - c.cx) + Math.cos(a) * (p.y - c.cy) + c.h / 2 }
      : p;
  const vector = (v: { x: number; y: number }) => (c ? { x: Math.cos(a) * v.x + Math.sin(a) * v.y, y: -Math.sin(a) * v.x + Math.cos(a) * v.y } : v);
  const placed = input.labels.map((l) => {
    const moved = Object.hasOwn(out.offsets, l.id);
    const stored = moved ? (out.offsets[l.id] ?? { x: 0, y: 0 }) : (l.offset ?? { x: 0, y: 0 });
    const off = vector(stored);
    const dot = point(l.dot);
    const ax = dot.x + off.x, ay = dot.y + off.y;
    const f = l.lineWidth / 2;
    const legs: Box[] = [];
    if (Math.abs(off.y) > 0.05) legs.push([dot.x - f, Math.min(dot.y, ay), dot.x + f, Math.max(dot.y, ay)]);
    const reach = l.legReach === null ? null : Math.max(0, l.legReach);
    const end = reach === null ? ax : Math.min(Math.max(dot.x, ax - reach), ax + reach);
    if (Math.abs(end - dot.x) > 0.05) legs.push([Math.min(dot.x, end), ay - f, Math.max(dot.x, end), ay + f]);
    const d = l.dotBox ?? null;
    return {
      id: l.id,
      fixed: l.fixed,
      moved,
      off,
      dot,
      box: [ax + l.box[0], ay + l.box[1], ax + l.box[2], ay + l.box[3]] as Box,
      legs,
      dotBox: d ? ([dot.x + d[0], dot.y + d[1], dot.x + d[2], dot.y + d[3]] as Box) : null,
      reach,
    };
  });
  const obstacles = input.obstacles.map((o) => {
    const p = point(o.at);
    return [p.x + o.box[0], p.y + o.box[1], p.x + o.box[2], p.y + o.box[3]] as Box;
  });
  return { placed, obstacles, fw: c ? c.w : input.imageWidth, fh: c ? c.h : input.imageHeight };
}

const touches = (a: Box, b: Box, t: number) => a[0] < b[2] + t && b[0] < a[2] + t && a[1] < b[3] + t && b[1] < a[3] + t;

/** Problems the result leaves without reporting them. */
function unreported(input: ArrangeInput, out: ArrangeOutput): string[] {
  const { placed, obstacles, fw, fh } = finalPlaces(input, out);
  const margin = 0.004 * input.imageWidth;
  const snap = (8 * input.imageWidth) / 1000;
  const t = margin - 0.05 - 1e-6;
  const reported = new Set([...out.unplaced, ...out.handPlacedInConflict]);
  const problems: string[] = [];
  for (const p of placed) {
    if (p.fixed && p.moved) problems.push(`${p.id}: hand-placed label moved`);
    if (p.moved && p.off.y > 0.05 + 1e-6) problems.push(`${p.id}: moved below its dot`);
    if (reported.has(p.id)) continue;
    const b = p.box;
    if (b[0] < t || b[1] < t || b[2] > fw - t || b[3] > fh - t) problems.push(`${p.id}: crosses the frame's edge`);
    if (obstacles.some((o) => touches(b, o, t))) problems.push(`${p.id}: covers an obstacle`);
    if (placed.some((q) => q !== p && q.dotBox && touches(b, q.dotBox, t))) problems.push(`${p.id}: covers a dot`);
    if (!p.fixed) {
      const ex = Math.max(0, p.reach === null ? Math.abs(p.off.x) : Math.abs(p.off.x) - p.reach);
      const ey = Math.abs(p.off.y);
      const ok = (ex <= 0.05 + 1e-6 || ex >= snap - 0.05 - 1e-6) && (ey <= 0.05 + 1e-6 || ey >= snap - 0.05 - 1e-6) && p.off.y <= 0.05 + 1e-6;
      if (!ok) problems.push(`${p.id}: leg too short to draw`);
    }
  }
  for (let i = 0; i < placed.length; i++) {
    for (let j = i + 1; j < placed.length; j++) {
      const p = placed[i]!, q = placed[j]!;
      // Two labels left in conflict may overlap; a label moved may not overlap even those.
      if (reported.has(p.id) && reported.has(q.id)) continue;
      if ((reported.has(p.id) && !q.moved) || (reported.has(q.id) && !p.moved)) continue;
      const hit =
        touches(p.box, q.box, t) || p.legs.some((l) => touches(l, q.box, t)) || q.legs.some((l) => touches(l, p.box, t));
      if (hit) problems.push(`${p.id} and ${q.id} overlap`);
    }
  }
  for (const id of reported) {
    const c = out.conflicts[id];
    if (!c || !(c.edge || c.overlap || c.leg)) problems.push(`${id}: reported without a conflict`);
  }
  return problems;
}

function shuffled<T>(list: readonly T[], seed: number): T[] {
  const rnd = seededRandom(seed);
  const out = [...list];
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(rnd() * (i + 1));
    [out[i], out[j]] = [out[j]!, out[i]!];
  }
  return out;
}

describe("arrangeLabels refuses unusable input", () => {
  const ok = label("a", 500, 500);
  it.each([
    ["no photo size", scene([ok], { imageWidth: 0 }), "arrangeLabels: the photo and its crop need a positive size."],
    ["an infinite height", scene([ok], { imageHeight: Infinity }), "arrangeLabels: the photo and its crop need a positive size."],
    [
      "a crop without width",
      scene([ok], { crop: { cx: 10, cy: 10, w: 0, h: 10, angleDeg: 0 } }),
      "arrangeLabels: the photo and its crop need a positive size.",
    ],
    [
      "a crop without angle",
      scene([ok], { crop: { cx: 10, cy: 10, w: 100, h: 100, angleDeg: NaN } }),
      "arrangeLabels: the crop's centre and angle must be finite.",
    ],
    [
      "a label with a NaN offset",
      scene([label("p1", 10, 10, { offset: { x: NaN, y: 0 } })]),
      "arrangeLabels: label p1 has a number that is not finite, or a box upside down.",
    ],
    [
      "a label box upside down",
      scene([label("p2", 10, 10, { box: [0, 10, 10, 0] })]),
      "arrangeLabels: label p2 has a number that is not finite, or a box upside down.",
    ],
    ["two labels with one id", scene([ok, label("a", 700, 700)]), "arrangeLabels: two labels are a."],
    [
      "an obstacle without position",
      scene([ok], { obstacles: [{ kind: "marker", id: "house", at: { x: Infinity, y: 0 }, box: [0, 0, 1, 1] }] }),
      "arrangeLabels: obstacle house has a number that is not finite, or a box upside down.",
    ],
    [
      "two obstacles of one kind and id",
      scene([ok], {
        obstacles: [
          { kind: "boundaryText", id: "text-0", at: { x: 1, y: 1 }, box: [0, 0, 1, 1] },
          { kind: "boundaryText", id: "text-0", at: { x: 5, y: 5 }, box: [0, 0, 1, 1] },
        ],
      }),
      "arrangeLabels: two obstacles are boundaryText text-0.",
    ],
  ])("%s", (_name, input, message) => {
    expect(() => arrangeLabels(input)).toThrow(new RangeError(message));
  });

  it("takes a marker and a text with the same id as two obstacles", () => {
    const input = scene([ok], {
      obstacles: [
        { kind: "marker", id: "x", at: { x: 1, y: 1 }, box: [0, 0, 1, 1] },
        { kind: "boundaryText", id: "x", at: { x: 5, y: 5 }, box: [0, 0, 1, 1] },
      ],
    });
    expect(() => arrangeLabels(input)).not.toThrow();
  });
});

describe("round01", () => {
  it.each([
    [1.234, 1.23],
    [1.235000001, 1.24],
    [-0.004, 0],
    [-0, 0],
    [NaN, 0],
    [-12.345678, -12.35],
  ])("%d rounds to %d", (v, want) => {
    expect(Object.is(round01(v), want)).toBe(true);
  });
});

describe("labelCandidates", () => {
  const frame = { width: 4000, height: 3000 };

  it("tries half a box sideways, toward the centre first, before one row up", () => {
    // margin 16: one step sideways is 216, one row 56.
    const left = labelCandidates({ x: 1000, y: 1500 }, BOX, frame, 4000, null);
    expect(left.slice(0, 4)).toEqual([
      { dx: 0, dy: 0, cost: 0, side: 0, index: 0 },
      { dx: 108, dy: 0, cost: 0.625, side: 0, index: 2 },
      { dx: -108, dy: 0, cost: 0.625, side: 1, index: 1 },
      { dx: 0, dy: -56, cost: 1, side: 0, index: 7 },
    ]);
    const right = labelCandidates({ x: 3000, y: 1500 }, BOX, frame, 4000, null);
    expect(right[1]).toMatchObject({ dx: -108, side: 0 });
  });

  it("fits boxes into the frame and snaps short moves away", () => {
    // Near the left edge the box is pushed right; a push shorter than the
    // snap (32) becomes a full snap.
    const nearLeft = labelCandidates({ x: 110, y: 1500 }, BOX, frame, 4000, null);
    expect(nearLeft[0]).toMatchObject({ dx: 32, dy: 0 });
    // Near the top, rows that would poke out are pushed down, never below the dot.
    const nearTop = labelCandidates({ x: 2000, y: 60 }, BOX, frame, 4000, null);
    expect(nearTop.every((c) => c.dy <= 0)).toBe(true);
    expect(nearTop.map((c) => c.dy)).toContain(0);
    expect(new Set(nearTop.map((c) => `${c.dx},${c.dy}`)).size).toBe(nearTop.length);
    // Too close to the top for the box to stand above the dot: nothing.
    expect(labelCandidates({ x: 2000, y: 30 }, BOX, frame, 4000, null)).toEqual([]);
  });

  it("has nothing for a box wider than the frame less its margins", () => {
    expect(labelCandidates({ x: 2000, y: 1500 }, [-1985, -40, 1985, 0], frame, 4000, null)).toEqual([]);
  });

  it("lets a minimal label's leg end within its reach", () => {
    // Reach 50: a shift of 60 leaves 10 beyond the reach, shorter than the snap, so 50 + 32.
    const c = labelCandidates({ x: 300, y: 1500 }, [-30, -40, 30, 0], frame, 4000, 50);
    expect(c.map((x) => Math.abs(x.dx))).toContain(82);
  });
});

describe("arrangeLabels", () => {
  it("keeps the lower label and moves the upper one half a box toward the centre", () => {
    // Processed lowest first, so "lower" stays; "upper" takes the first free
    // candidate: half a box (108) sideways toward the centre, before one row up.
    const input = scene([label("upper", 1150, 1490), label("lower", 1000, 1500)]);
    const out = arrangeLabels(input);
    expect(out.inConflict).toEqual(["lower", "upper"]);
    expect(out.offsets).toEqual({ upper: { x: 108, y: 0 } });
    expect(out.moved).toEqual(["upper"]);
    expect(unreported(input, out)).toEqual([]);
  });

  it("reports a label wider than the frame and leaves it", () => {
    const input = scene([label("wide", 2000, 1500, { box: [-1990, -40, 1990, 0] }), label("b", 500, 500)]);
    const out = arrangeLabels(input);
    expect(out.unplaced).toEqual(["wide"]);
    expect(out.conflicts.wide).toEqual({ edge: true, overlap: false, leg: false });
    expect(out.offsets).toEqual({});
  });

  it("never moves a hand-placed label; the other one moves", () => {
    const input = scene([label("hand", 1000, 1500, { fixed: true, offset: { x: 0, y: -100 } }), label("b", 1150, 1400)]);
    const out = arrangeLabels(input);
    expect(out.offsets.hand).toBeUndefined();
    expect(Object.keys(out.offsets)).toEqual(["b"]);
    expect(out.handPlacedInConflict).toEqual([]);
    expect(unreported(input, out)).toEqual([]);
  });

  it("lists a hand-placed label that nothing can free", () => {
    const input = scene([
      label("hand", 2000, 1500, { fixed: true, offset: { x: 0, y: -60 } }),
      label("hand2", 2050, 1500, { fixed: true, offset: { x: 0, y: -60 } }),
    ]);
    const out = arrangeLabels(input);
    expect(out.handPlacedInConflict).toEqual(["hand", "hand2"]);
    expect(out.conflicts.hand).toEqual({ edge: false, overlap: true, leg: false });
    expect(out.offsets).toEqual({});
  });

  it("counts a leg too short to draw as a conflict and removes it", () => {
    // 4000 px wide: the snap is 32, so 3 px aside is neither on the dot nor a real move.
    const input = scene([label("a", 2000, 1500, { offset: { x: 3, y: 0 } })]);
    const out = arrangeLabels(input);
    expect(out.inConflict).toEqual(["a"]);
    expect(out.offsets).toEqual({ a: null });
  });

  it("works in a rotated crop's frame and stores offsets in the photo's orientation", () => {
    // 90°: the frame's up is the photo's right. Two labels clash in the frame.
    const crop = { cx: 2000, cy: 1500, w: 2000, h: 2000, angleDeg: 90 };
    const input = scene([label("a", 2000, 1500), label("b", 1990, 1550)], { crop });
    const out = arrangeLabels(input);
    expect(out.moved.length).toBeGreaterThan(0);
    expect(unreported(input, out)).toEqual([]);
    for (const id of out.moved) {
      const o = out.offsets[id];
      // Rounded to 0.01 in the photo's orientation.
      if (o) expect([Math.round(o.x * 100) / 100, Math.round(o.y * 100) / 100]).toEqual([o.x, o.y]);
    }
  });

  it("answers the same for the same input, whatever the order of labels and obstacles", () => {
    for (const seed of [3, 17, 29]) {
      const input = randomScene(seed, { labels: 40, crop: seed === 17 });
      const a = arrangeLabels(input);
      expect(arrangeLabels(input)).toEqual(a);
      const again = arrangeLabels({ ...input, labels: shuffled(input.labels, seed), obstacles: shuffled(input.obstacles, seed + 1) });
      expect(again).toEqual(a);
    }
  });

  it("leaves no unreported overlap, edge or leg on generated scenes", () => {
    const failures: string[] = [];
    for (let seed = 1; seed <= 60; seed++) {
      const input = randomScene(seed, {
        labels: 5 + ((seed * 13) % 76),
        clustered: (seed % 4) * 0.2,
        crop: seed % 3 === 0,
        wide: seed % 10 === 0,
        fixed: seed % 5 === 0 ? 0.3 : 0.08,
      });
      const out = arrangeLabels(input);
      failures.push(...unreported(input, out).map((p) => `seed ${seed}: ${p}`));
      // The search never leaves more labels in conflict than placing them one by one did.
      const greedy = arrangeLabels(input, { searchBudget: 0 });
      const left = (o: ArrangeOutput) => o.unplaced.length + o.handPlacedInConflict.length;
      if (left(out) > left(greedy)) failures.push(`seed ${seed}: ${left(out)} left in conflict, ${left(greedy)} without the search`);
      // Arranging the result again finds nothing new in conflict.
      const applied = input.labels.map((l) => ({ ...l, offset: Object.hasOwn(out.offsets, l.id) ? out.offsets[l.id]! : l.offset }));
      const reported = new Set([...out.unplaced, ...out.handPlacedInConflict]);
      const again = arrangeLabels({ ...input, labels: applied }, { searchBudget: 0 });
      failures.push(...again.inConflict.filter((id) => !reported.has(id)).map((id) => `seed ${seed}: ${id} in conflict again`));
      if (seed % 10 === 0) expect(out.unplaced).toContain("wide");
    }
    expect(failures).toEqual([]);
  });

  it("spends no more on the search than its budget, past one round's preparation", () => {
    const input = clusterScene(40);
    const none = arrangeLabels(input, { searchBudget: 0 }).operations;
    // A budget of 1 prepares the first round and has no share left to search with.
    const preparation = arrangeLabels(input, { searchBudget: 1 }).operations - none;
    for (const budget of [5000, 60000, 250000]) {
      const spent = arrangeLabels(input, { searchBudget: budget }).operations - none;
      expect(spent).toBeGreaterThan(budget / 2);
      // One search step may end past a group's share: a pick plus one value's neighbour checks.
      expect(spent).toBeLessThanOrEqual(budget + preparation + 2000);
    }
  });
});
