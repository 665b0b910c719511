// The property boundary's outline: straight corners, or a quadratic curve
// through a point marked smooth, with r = half the shorter adjacent side. The
// export writes the same text for its own drawing.

export interface PathPoint {
  x: number;
  y: number;
  smooth?: boolean;
}

export type PathCommand =
  | { kind: "M" | "L"; x: number; y: number }
  | { kind: "Q"; cx: number; cy: number; x: number; y: number };

/** The outline as drawing commands (points scaled by sx, sy); the path is closed after the last. */
export function boundaryCommands(points: readonly PathPoint[], sx: number, sy: number): PathCommand[] {
  const pts = points.map((p) => ({ x: p.x * sx, y: p.y * sy, smooth: p.smooth === true }));
  const n = pts.length;
  const out: PathCommand[] = [];
  if (n < 3) {
    pts.forEach((p, i) => out.push({ kind: i === 0 ? "M" : "L", x: p.x, y: p.y }));
    return out;
  }
  for (let i = 0; i < n; i++) {
    const v = pts[i]!;
    const first = i === 0 ? "M" : "L";
    if (v.smooth) {
      const prev = pts[(i + n - 1) % n]!;
      const next = pts[(i + 1) % n]!;
      const ax = prev.x - v.x, ay = prev.y - v.y;
      const bx = next.x - v.x, by = next.y - v.y;
      const la2 = ax * ax + ay * ay, lb2 = bx * bx + by * by;
      if (la2 > 0 && lb2 > 0) {
        const la = Math.sqrt(la2), lb = Math.sqrt(lb2);
        const r = 0.5 * Math.min(la, lb);
        if (r > 0) {
          out.push({ kind: first, x: v.x + (ax / la) * r, y: v.y + (ay / la) * r });
          out.push({ kind: "Q", cx: v.x, cy: v.y, x: v.x + (bx / lb) * r, y: v.y + (by / lb) * r });
          continue;
        }
      }
    }
    // A side without length cannot be rounded: the corner stays sharp.
    out.push({ kind: first, x: v.x, y: v.y });
  }
  return out;
}

/** A number with two decimals, halves away from zero, "-0.00" written "0.00". */
export function pathNumber(v: number): string {
  if (Number.isNaN(v)) return "NaN";
  if (!Number.isFinite(v)) return v < 0 ? "-inf" : "inf";
  // toFixed switches to exponent form from 1e21 on; such a value is a whole number.
  const s = Math.abs(v) >= 1e21 ? `${BigInt(v)}.00` : v.toFixed(2);
  return s === "-0.00" ? "0.00" : s;
}

/** The outline as SVG path text ("" without points). */
export function boundaryPath(points: readonly PathPoint[], sx: number, sy: number): string {
  const cmds = boundaryCommands(points, sx, sy);
  if (cmds.length === 0) return "";
  let d = "";
  for (const c of cmds) {
    if (c.kind === "Q") d += `Q${pathNumber(c.cx)},${pathNumber(c.cy)} ${pathNumber(c.x)},${pathNumber(c.y)}`;
    else d += `${c.kind}${pathNumber(c.x)},${pathNumber(c.y)}`;
  }
  return d + "Z";
}

/** Draws the commands into a 2D canvas path (closed). */
export function tracePath(ctx: Pick<CanvasRenderingContext2D, "moveTo" | "lineTo" | "quadraticCurveTo" | "closePath">, cmds: readonly PathCommand[]): void {
  for (const c of cmds) {
    if (c.kind === "Q") ctx.quadraticCurveTo(c.cx, c.cy, c.x, c.y);
    else if (c.kind === "M") ctx.moveTo(c.x, c.y);
    else ctx.lineTo(c.x, c.y);
  }
  if (cmds.length > 0) ctx.closePath();
}
