// @vitest-environment node
// Solver timings (npx vitest bench --run src/features/camera), and the rate of
// wrong poses each user of the one-anchor solve accepts over seeded cases,
// without and with the check for a second fitting pose.
import { bench, describe } from "vitest";
import {
  anchorTrials,
  deriveCamera,
  isWrongPose,
  solvePoseFromAnchor,
  solvePoseFromAnchorUnchecked,
  solvePoseFromPoints,
  TRIAL_SETTINGS,
  unprojectPoint,
  type AnchorTrial,
  type PoseLimits,
} from "../camera";
import { correctAllDrag } from "./flightData";
import { SOLVER_USERS } from "./solverUsers";

const trials = anchorTrials(20000, 7);
const wide = (t: AnchorTrial): PoseLimits => ({ maxYawCorrectionDeg: 45, maxPitchCorrectionDeg: 30, altYawRefDeg: t.reading.flightYaw });
const pct = (n: number) => `${((100 * n) / trials.length).toFixed(2)}%`;
for (const u of SOLVER_USERS) {
  let accBefore = 0, wrongBefore = 0, accAfter = 0, wrongAfter = 0, refusedAdded = 0;
  for (const t of trials) {
    const p = solvePoseFromAnchorUnchecked(deriveCamera(t.reading)!, { ...t.pixel, ...t.anchor }, u.limits(t));
    const q = u.accepts(t);
    if (p) {
      accBefore++;
      if (isWrongPose(t.truth, p.yawDeg, p.pitchDeg)) wrongBefore++;
      if (!q) refusedAdded++;
    }
    if (q) {
      accAfter++;
      if (isWrongPose(t.truth, q.yawDeg, q.pitchDeg)) wrongAfter++;
    }
  }
  console.log(
    `[Bench] ${u.name}: ${trials.length} cases; before: ${accBefore} accepted, ${wrongBefore} wrong (${pct(wrongBefore)}); ` +
      `after: ${accAfter} accepted, ${wrongAfter} wrong (${pct(wrongAfter)}); refusals added ${refusedAdded} (${pct(refusedAdded)})`,
  );
}

const t0 = trials[0]!;
const cam0 = deriveCamera(t0.reading)!;
const truthCam = { ...cam0, yawDeg: t0.truth.yawDeg, pitchDeg: t0.truth.pitchDeg };
const twenty = Array.from({ length: 20 }, (_, i) => {
  const u = 200 + (i % 5) * 900;
  const v = 1700 + Math.floor(i / 5) * 400;
  const g = unprojectPoint({ ...truthCam, pitchDeg: -30 }, u, v);
  return typeof g === "object" ? { u, v, lat: g.lat, lon: g.lon } : null;
}).filter((p): p is NonNullable<typeof p> => p !== null);
const pointsCam = { ...cam0, pitchDeg: -28, yawDeg: t0.truth.yawDeg + 3 };

describe("solvers", () => {
  bench("one anchor solve", () => {
    solvePoseFromAnchor(cam0, { ...t0.pixel, ...t0.anchor }, wide(t0));
  });
  bench(`${twenty.length}-point solve`, () => {
    solvePoseFromPoints(pointsCam, twenty);
  });
  bench("Correct-all re-solve (one pointer move)", () => {
    correctAllDrag({
      exif: t0.exif,
      state: {},
      settings: TRIAL_SETTINGS,
      flightData: false,
      place: { id: "p", ...t0.anchor },
      target: { x: t0.pixel.u + 5, y: t0.pixel.v - 3 },
      places: [],
    });
  });
});
