// Where a label may go: its candidate offsets above the dot, and the box and legs it takes at an offset.
import { ARRANGE, type Box, type Point } from "./model";

export interface Candidate {
  dx: number;
  dy: number;
  cost: number;
  side: 0 | 1;
  index: number;
}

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

/** Where a label stands: its box, its legs to the dot, and the box around both. */
export interface Spot {
  box: Box;
  legs: Box[];
  bound: Box;
}

/** Box, legs and their union of a label at frame offset (dx, dy) from its dot. */
export function spotAt(dot: Point, box: Box, half: number, reach: number | null, dx: number, dy: number): Spot {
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
