// Seeded label scenes for the arrangement's property tests and benchmark:
// clusters, labels at every edge, rotated crops, a label wider than the frame,
// hand-placed labels in conflict.
import type { ArrangeInput, ArrangeLabel, ArrangeObstacle, Box } from "./arrange";

export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export interface SceneOptions {
  labels: number;
  /** Share of labels in one tight cluster (0..1). */
  clustered?: number;
  crop?: boolean;
  wide?: boolean;
  fixed?: number;
}

export function randomScene(seed: number, o: SceneOptions): ArrangeInput {
  const rnd = seededRandom(seed);
  const pick = (lo: number, hi: number) => lo + (hi - lo) * rnd();
  const W = Math.round(pick(1500, 6000));
  const H = Math.round(W * pick(0.55, 0.8));
  const k = W / 1000;
  const crop = o.crop
    ? { cx: W / 2 + pick(-0.05, 0.05) * W, cy: H / 2 + pick(-0.05, 0.05) * H, w: W * pick(0.6, 0.85), h: H * pick(0.6, 0.85), angleDeg: pick(-10, 10) }
    : null;
  const fw = crop ? crop.w : W, fh = crop ? crop.h : H;
  // Frame point to photo point.
  const toPhoto = (x: number, y: number) => {
    if (!crop) return { x, y };
    const a = (crop.angleDeg * Math.PI) / 180;
    const dx = x - crop.w / 2, dy = y - crop.h / 2;
    return { x: crop.cx + Math.cos(a) * dx - Math.sin(a) * dy, y: crop.cy + Math.sin(a) * dx + Math.cos(a) * dy };
  };
  const centre = { x: pick(0.3, 0.7) * fw, y: pick(0.35, 0.7) * fh };
  const labels: ArrangeLabel[] = [];
  for (let i = 0; i < o.labels; i++) {
    const minimal = rnd() < 0.25;
    const bw = pick(40, 160) * k;
    const bh = (minimal ? pick(20, 30) : pick(26, 44)) * k;
    const box: Box = [-bw / 2, -bh, bw / 2, 0];
    let fx: number, fy: number;
    const r = rnd();
    if (r < (o.clustered ?? 0.3)) {
      fx = centre.x + pick(-60, 60) * k;
      fy = centre.y + pick(-40, 40) * k;
    } else if (r < (o.clustered ?? 0.3) + 0.15) {
      // At an edge.
      const side = Math.floor(rnd() * 4);
      fx = side === 0 ? pick(0, 20) * k : side === 1 ? fw - pick(0, 20) * k : pick(0, fw);
      fy = side === 2 ? pick(0, 20) * k : side === 3 ? fh - pick(0, 20) * k : pick(0, fh);
    } else {
      fx = pick(0.03, 0.97) * fw;
      fy = pick(0.05, 0.97) * fh;
    }
    const fixed = rnd() < (o.fixed ?? 0.08);
    const offsetKind = rnd();
    const offset = fixed
      ? { x: pick(-80, 80) * k, y: -pick(10, 120) * k }
      : offsetKind < 0.6
        ? null
        : offsetKind < 0.75
          ? { x: pick(-3, 3) * k, y: 0 }
          : { x: Math.round(pick(-100, 100)), y: -Math.round(pick(0, 150)) };
    labels.push({
      id: `p${String(i).padStart(3, "0")}`,
      dot: toPhoto(fx, fy),
      offset,
      fixed,
      box,
      dotBox: rnd() < 0.8 ? [-10 * k, -10 * k, 10 * k, 10 * k] : null,
      lineWidth: 1.5 * k,
      legReach: minimal ? bw / 2 - Math.max(3 * k, bw * 0.08) : null,
    });
  }
  if (o.wide) {
    labels.push({
      id: "wide",
      dot: toPhoto(fw / 2, fh * 0.6),
      offset: null,
      fixed: false,
      box: [-fw * 0.51, -30 * k, fw * 0.51, 0],
      lineWidth: 1.5 * k,
      legReach: null,
    });
  }
  const obstacles: ArrangeObstacle[] = [
    { kind: "marker", id: "house", at: toPhoto(centre.x + 30 * k, centre.y + 20 * k), box: [-14 * k, -32 * k, 14 * k, 0] },
    { kind: "boundaryText", id: "text-0", at: toPhoto(pick(0.2, 0.8) * fw, pick(0.2, 0.8) * fh), box: [-60 * k, -12 * k, 60 * k, 12 * k] },
    { kind: "boundaryText", id: "free-text-a", at: toPhoto(pick(0.2, 0.8) * fw, pick(0.2, 0.8) * fh), box: [-45 * k, -30 * k, 45 * k, 30 * k] },
  ];
  return { imageWidth: W, imageHeight: H, crop, labels, obstacles };
}

/**
 * Labels whose dots crowd one part of the photo (`spread` of its width and
 * half of that in height), base dots off: many places to try, few that fit.
 */
export function clusterScene(count: number, seed = 1, spread = 0.3): ArrangeInput {
  const rnd = seededRandom(seed);
  const W = 4000, H = 3000;
  const labels: ArrangeLabel[] = [];
  for (let i = 0; i < count; i++) {
    const bw = 160 + 200 * rnd();
    labels.push({
      id: `c${String(i).padStart(2, "0")}`,
      dot: { x: W / 2 + (rnd() - 0.5) * spread * W, y: H / 2 + (rnd() - 0.5) * spread * W * 0.5 },
      offset: null,
      fixed: false,
      box: [-bw / 2, -60, bw / 2, 0],
      dotBox: null,
      lineWidth: 6,
      legReach: null,
    });
  }
  return { imageWidth: W, imageHeight: H, crop: null, labels, obstacles: [] };
}
