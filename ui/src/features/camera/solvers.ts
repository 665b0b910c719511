// Yaw and pitch of a camera from places seen at known pixels: one anchor
// (Gauss-Newton on the ray to the anchor) or several points (Levenberg-
// Marquardt on their pixels, with outliers dropped and optionally altitude).
import { localOffset, toDeg, toRad, wrapAngle } from "./geodesy";
import {
  cameraAxes,
  deriveCamera,
  norm,
  planePoint,
  projectPoint,
  ray,
  type Camera,
  type CameraDescription,
  type LatLon,
  type PlanePoint,
  type Vec3,
} from "./pinhole";

export interface ImagePlace {
  /** Pixel of the displayed frame. */
  u: number;
  v: number;
  lat: number;
  lon: number;
}

export interface PoseLimits {
  /** How far the yaw may move from the reference (default 12). */
  maxYawCorrectionDeg?: number;
  /** How far the pitch may move from the reference (default 8). */
  maxPitchCorrectionDeg?: number;
  /** A second heading (the aircraft's) the yaw may lie near instead. */
  altYawRefDeg?: number | null;
  /** The pose the limits are measured from; the camera's own when absent (the solve always starts there). */
  reference?: Pose | null;
}

export interface Pose {
  yawDeg: number;
  pitchDeg: number;
}

const STEP_DEG = 0.01;
const MAX_ITERATIONS = 12;
const CONVERGED = 1e-7;
const MAX_RESIDUAL = 0.001;
/**
 * How far a drone's heading and pitch readings can be off. Another pose that
 * fits the anchor within this reach of the reading may be the true one even
 * when the caller's limits are narrower.
 */
const READING_YAW_TOLERANCE_DEG = 20;
const READING_PITCH_TOLERANCE_DEG = 8;
/** Poses closer than this are the same answer. */
const SAME_POSE_DEG = 1;

interface Window {
  yawDeg: number;
  pitchDeg: number;
  maxYaw: number;
  maxPitch: number;
  altYaw: number | null;
}

function windowOf(cam: Camera, limits: PoseLimits, widen = false): Window {
  const maxYaw = limits.maxYawCorrectionDeg ?? 12;
  const maxPitch = limits.maxPitchCorrectionDeg ?? 8;
  const alt = limits.altYawRefDeg;
  return {
    yawDeg: limits.reference?.yawDeg ?? cam.yawDeg,
    pitchDeg: limits.reference?.pitchDeg ?? cam.pitchDeg,
    maxYaw: widen ? Math.max(maxYaw, READING_YAW_TOLERANCE_DEG) : maxYaw,
    maxPitch: widen ? Math.max(maxPitch, READING_PITCH_TOLERANCE_DEG) : maxPitch,
    altYaw: typeof alt === "number" && Number.isFinite(alt) ? alt : null,
  };
}

/** Yaw near the reference (or the second heading) and pitch near the reference. */
function within(w: Window, pose: Pose): boolean {
  const yawOk =
    Math.abs(wrapAngle(pose.yawDeg - w.yawDeg)) <= w.maxYaw ||
    (w.altYaw !== null && Math.abs(wrapAngle(pose.yawDeg - w.altYaw)) <= w.maxYaw);
  return yawOk && Math.abs(pose.pitchDeg - w.pitchDeg) <= w.maxPitch;
}

function plausible(cam: Camera, pose: Pose, limits: PoseLimits): boolean {
  return within(windowOf(cam, limits), pose);
}

/** The larger of the heading and pitch differences, degrees. */
function poseGap(a: Pose, b: Pose): number {
  return Math.max(Math.abs(wrapAngle(a.yawDeg - b.yawDeg)), Math.abs(wrapAngle(a.pitchDeg - b.pitchDeg)));
}

/** Gauss-Newton from one start; null when singular or not within the residual bound. */
function gaussNewton(residual: (yaw: number, pitch: number) => Vec3, yaw0: number, pitch0: number): Pose | null {
  let yaw = yaw0;
  let pitch = pitch0;
  for (let i = 0; i < MAX_ITERATIONS; i++) {
    const g = residual(yaw, pitch);
    if (norm(g) < CONVERGED) break;
    const gy = residual(yaw + STEP_DEG, pitch);
    const gp = residual(yaw, pitch + STEP_DEG);
    const jy = { e: (gy.e - g.e) / STEP_DEG, n: (gy.n - g.n) / STEP_DEG, u: (gy.u - g.u) / STEP_DEG };
    const jp = { e: (gp.e - g.e) / STEP_DEG, n: (gp.n - g.n) / STEP_DEG, u: (gp.u - g.u) / STEP_DEG };
    const ayy = jy.e * jy.e + jy.n * jy.n + jy.u * jy.u;
    const app = jp.e * jp.e + jp.n * jp.n + jp.u * jp.u;
    const ayp = jy.e * jp.e + jy.n * jp.n + jy.u * jp.u;
    const det = ayy * app - ayp * ayp;
    if (!Number.isFinite(det) || Math.abs(det) < 1e-12) return null;
    const gy1 = jy.e * g.e + jy.n * g.n + jy.u * g.u;
    const gp1 = jp.e * g.e + jp.n * g.n + jp.u * g.u;
    yaw += (ayp * gp1 - app * gy1) / det;
    pitch += (ayp * gy1 - ayy * gp1) / det;
  }
  if (!(norm(residual(yaw, pitch)) <= MAX_RESIDUAL)) return null;
  return { yawDeg: yaw, pitchDeg: pitch };
}

/**
 * Both poses that turn the pixel's ray exactly onto the target direction. Its
 * up component fixes the pitch up to a mirror (sin(pitch + phi) = c has two
 * roots); each pitch then fixes the heading. Near a vertical ray the two lie
 * close together and one anchor cannot tell them apart.
 */
function exactPoses(p: PlanePoint, t: Vec3): Pose[] {
  const rho = Math.sqrt(1 + p.b * p.b);
  const c = (p.n * t.u) / rho;
  if (!(Math.abs(c) <= 1)) return [];
  const phi = toDeg(Math.atan2(p.b, 1));
  const alpha = toDeg(Math.asin(c));
  const k = p.a / p.n;
  return [alpha - phi, 180 - alpha - phi].map((raw) => {
    const pitch = wrapAngle(raw);
    const h = (Math.cos(toRad(pitch)) - p.b * Math.sin(toRad(pitch))) / p.n;
    return { yawDeg: wrapAngle(toDeg(Math.atan2(t.e, t.n)) - toDeg(Math.atan2(k, h))), pitchDeg: pitch };
  });
}

interface AnchorSolve {
  pose: Pose | null;
  /** The exact poses other than the answer that lie within reach of the reading. */
  rivals: Pose[];
}

function solveAnchor(cam: Camera, anchor: ImagePlace, limits: PoseLimits): AnchorSolve | null {
  const o = localOffset(cam, anchor.lat, anchor.lon, 0);
  const t0: Vec3 = { e: o.east, n: o.north, u: o.up };
  const range = norm(t0);
  if (!Number.isFinite(range) || range < 1) return null;
  const t: Vec3 = { e: t0.e / range, n: t0.n / range, u: t0.u / range };
  if (!Number.isFinite(anchor.u) || !Number.isFinite(anchor.v)) return null;

  const p = planePoint(cam, anchor.u, anchor.v);
  const residual = (yaw: number, pitch: number): Vec3 => {
    const w = ray(cameraAxes(yaw, pitch), p);
    return { e: w.e - t.e, n: w.n - t.n, u: w.u - t.u };
  };
  const pose = gaussNewton(residual, cam.yawDeg, cam.pitchDeg);
  if (!pose || !plausible(cam, pose, limits)) return { pose: null, rivals: [] };
  const reach = windowOf(cam, limits, true);
  const rivals = exactPoses(p, t).filter((c) => poseGap(c, pose) > SAME_POSE_DEG && within(reach, c));
  return { pose, rivals };
}

/**
 * The yaw and pitch that put the anchor (on the ground) on pixel (u, v),
 * started from the camera's own pose; null when the anchor is within a metre
 * of the camera, the solve fails, or the pose leaves the limits. Null too when
 * another pose that fits the anchor exactly lies within the limits (or within
 * what the readings can be off by): one anchor cannot tell which is true.
 */
export function solvePoseFromAnchor(cam: Camera, anchor: ImagePlace, limits: PoseLimits = {}): Pose | null {
  const s = solveAnchor(cam, anchor, limits);
  if (!s?.pose || s.rivals.length > 0) return null;
  return s.pose;
}

/** The solve without the check for a second fitting pose: what the solver answered before it (for measurements). */
export function solvePoseFromAnchorUnchecked(cam: Camera, anchor: ImagePlace, limits: PoseLimits = {}): Pose | null {
  return solveAnchor(cam, anchor, limits)?.pose ?? null;
}

export interface CalibrationOffsets {
  yawOffset: number;
  pitchOffset: number;
}

export interface OffsetOptions extends PoseLimits {
  fovAdjust?: number;
  baseYawOffsetDeg?: number;
}

/**
 * The calibration (offsets from the gimbal reading) that puts the anchor on
 * its pixel, the camera placed at `position`.
 */
export function anchorOffsets(
  d: CameraDescription,
  position: LatLon,
  anchor: LatLon,
  pixel: { u: number; v: number },
  options: OffsetOptions = {},
): CalibrationOffsets | null {
  const base = options.baseYawOffsetDeg ?? 0;
  const cam = deriveCamera(d, { fovAdjust: options.fovAdjust ?? 0, baseYawOffsetDeg: base }, position);
  if (!cam) return null;
  const pose = solvePoseFromAnchor(cam, { u: pixel.u, v: pixel.v, lat: anchor.lat, lon: anchor.lon }, options);
  if (!pose) return null;
  return {
    yawOffset: wrapAngle(pose.yawDeg - (d.gimbalYaw ?? 0) - base),
    pitchOffset: pose.pitchDeg - (d.gimbalPitch ?? 0),
  };
}

// ---- several points ------------------------------------------------------------

export interface PointsOptions extends PoseLimits {
  maxRmsDeg?: number;
  solveAltitude?: boolean;
  outlierFloorPx?: number;
}

export interface PointsPose extends Pose {
  /** Present when the altitude was solved too. */
  altitude?: number;
  rmsPx: number;
  /** Pixel error of every point, in input order. */
  residualsPx: number[];
  inlierCount: number;
}

const BEHIND_RESIDUAL = 500;
const LM_MAX_ITERATIONS = 40;
const LM_STEPS = [0.02, 0.02, 0.5];
const LM_SMALL_STEP = [1e-5, 1e-5, 0.001];

/** Solves a x = b in place by Gauss-Jordan elimination with partial pivoting; null when a pivot is below 1e-12. */
function gaussJordan(a: number[][], b: number[]): number[] | null {
  const n = b.length;
  const m = a.map((row, i) => [...row, b[i] ?? 0]);
  for (let col = 0; col < n; col++) {
    let best = col;
    for (let r = col + 1; r < n; r++) if (Math.abs(m[r]![col]!) > Math.abs(m[best]![col]!)) best = r;
    if (!(Math.abs(m[best]![col]!) >= 1e-12)) return null;
    [m[col], m[best]] = [m[best]!, m[col]!];
    const pivotRow = m[col]!;
    const pivot = pivotRow[col]!;
    for (let k = col; k <= n; k++) pivotRow[k]! /= pivot;
    for (let r = 0; r < n; r++) {
      if (r === col) continue;
      const row = m[r]!;
      const f = row[col]!;
      if (f === 0) continue;
      for (let k = col; k <= n; k++) row[k]! -= f * pivotRow[k]!;
    }
  }
  return m.map((row) => row[n]!);
}

interface LmResult {
  params: number[];
}

/**
 * Levenberg-Marquardt over (yaw, pitch[, altitude]); null when the normal
 * matrix is singular before any step was taken.
 */
function levenbergMarquardt(residuals: (p: number[]) => number[], start: number[]): LmResult | null {
  const sse = (r: number[]) => r.reduce((s, x) => s + x * x, 0);
  let p = [...start];
  let r = residuals(p);
  let cost = sse(r);
  let damping = 0.001;
  let stepped = false;
  for (let it = 0; it < LM_MAX_ITERATIONS; it++) {
    const cols = p.map((_, j) => {
      const q = [...p];
      q[j]! += LM_STEPS[j]!;
      const rq = residuals(q);
      return rq.map((x, i) => (x - r[i]!) / LM_STEPS[j]!);
    });
    const n = p.length;
    const a: number[][] = [];
    const g: number[] = [];
    for (let i = 0; i < n; i++) {
      const row: number[] = [];
      for (let j = 0; j < n; j++) {
        let s = 0;
        const ci = cols[i]!;
        const cj = cols[j]!;
        for (let k = 0; k < r.length; k++) s += ci[k]! * cj[k]!;
        row.push(i === j ? s * (1 + damping) : s);
      }
      a.push(row);
      let s = 0;
      for (let k = 0; k < r.length; k++) s += cols[i]![k]! * r[k]!;
      g.push(-s);
    }
    const delta = gaussJordan(a, g);
    if (!delta) {
      if (!stepped) return null;
      break;
    }
    const trial = p.map((x, j) => x + delta[j]!);
    const rt = residuals(trial);
    const ct = sse(rt);
    if (ct < cost) {
      p = trial;
      r = rt;
      cost = ct;
      stepped = true;
      damping = Math.max(damping / 3, 1e-6);
    } else {
      damping *= 5;
      if (damping > 1000) break;
    }
    if (delta.every((d, j) => Math.abs(d) < LM_SMALL_STEP[j]!)) break;
  }
  return { params: p };
}

/**
 * The pose that puts several places on their pixels, with outliers left out;
 * altitude too when asked and the places' distances spread enough to tell it.
 */
export function solvePoseFromPoints(
  cam: Camera,
  points: readonly ImagePlace[],
  options: PointsOptions = {},
): PointsPose | null {
  const maxRmsDeg = options.maxRmsDeg ?? 1.5;
  const floorPx = options.outlierFloorPx ?? 30;
  const distances = points.map((pt) => {
    const o = localOffset(cam, pt.lat, pt.lon, 0);
    return Math.sqrt(o.east * o.east + o.north * o.north);
  });
  const spread =
    distances.length > 0 &&
    (() => {
      const max = Math.max(...distances);
      const min = Math.min(...distances);
      return max - min >= 30 || max / Math.max(20, min) >= 1.3;
    })();
  const withAltitude = !!options.solveAltitude && cam.altitude >= 20 && spread;
  const needed = withAltitude ? 4 : 2;
  if (points.length < needed) return null;

  const errorsAt = (params: number[], list: readonly ImagePlace[]): number[][] => {
    const trial: Camera = {
      ...cam,
      yawDeg: params[0]!,
      pitchDeg: params[1]!,
      altitude: withAltitude ? Math.max(1, params[2]!) : cam.altitude,
    };
    return list.map((pt) => {
      const pr = projectPoint(trial, pt.lat, pt.lon, 0);
      return pr ? [pr.x - pt.u, pr.y - pt.v] : [BEHIND_RESIDUAL, BEHIND_RESIDUAL];
    });
  };
  const solve = (list: readonly ImagePlace[], start: number[]) =>
    levenbergMarquardt((p) => errorsAt(p, list).flat(), start);
  const pixelErrors = (params: number[]) => errorsAt(params, points).map(([dx, dy]) => Math.hypot(dx!, dy!));
  const inliersOf = (errors: number[]): boolean[] | null => {
    const finite = errors.filter(Number.isFinite).sort((x, y) => x - y);
    const threshold = Math.max(3 * (finite[Math.floor(finite.length / 2)] ?? NaN), floorPx);
    if (Number.isNaN(threshold)) return null;
    const mask = errors.map((e) => e <= threshold);
    const count = mask.filter(Boolean).length;
    return count < Math.max(needed, Math.ceil(points.length / 2)) ? null : mask;
  };

  const start = withAltitude ? [cam.yawDeg, cam.pitchDeg, cam.altitude] : [cam.yawDeg, cam.pitchDeg];
  const first = solve(points, start);
  if (!first) return null;
  let params = first.params;
  let errors = pixelErrors(params);
  let mask = inliersOf(errors);
  if (!mask) return null;
  if (mask.some((m) => !m)) {
    const kept = points.filter((_, i) => mask![i]);
    const again = solve(kept, params);
    if (again) {
      params = again.params;
      errors = pixelErrors(params);
      mask = inliersOf(errors);
      if (!mask) return null;
    }
  }

  const pose: Pose = { yawDeg: params[0]!, pitchDeg: params[1]! };
  if (!plausible(cam, pose, options)) return null;
  const inlierErrors = errors.filter((_, i) => mask![i]);
  const rmsPx = Math.sqrt(inlierErrors.reduce((s, e) => s + e * e, 0) / inlierErrors.length);
  if (toDeg(rmsPx / ((cam.fPxH + cam.fPxV) / 2)) > maxRmsDeg) return null;
  return {
    ...pose,
    ...(withAltitude ? { altitude: Math.max(1, params[2]!) } : {}),
    rmsPx,
    residualsPx: errors,
    inlierCount: inlierErrors.length,
  };
}

export interface PointsOffsets extends CalibrationOffsets {
  rmsPx: number;
  inlierCount: number;
}

/** `solvePoseFromPoints` as offsets from the gimbal reading, like `anchorOffsets`. */
export function pointsOffsets(
  d: CameraDescription,
  position: LatLon,
  points: readonly ImagePlace[],
  options: PointsOptions & { fovAdjust?: number; baseYawOffsetDeg?: number } = {},
): PointsOffsets | null {
  const base = options.baseYawOffsetDeg ?? 0;
  const cam = deriveCamera(d, { fovAdjust: options.fovAdjust ?? 0, baseYawOffsetDeg: base }, position);
  if (!cam) return null;
  const pose = solvePoseFromPoints(cam, points, options);
  if (!pose) return null;
  return {
    yawOffset: wrapAngle(pose.yawDeg - (d.gimbalYaw ?? 0) - base),
    pitchOffset: pose.pitchDeg - (d.gimbalPitch ?? 0),
    rmsPx: pose.rmsPx,
    inlierCount: pose.inlierCount,
  };
}
