// @vitest-environment node
// One anchor fits two poses exactly; near a vertical ray the two lie close
// together and the solve used to settle on the wrong one now and then. Every
// user of the solver is run over seeded cases: before the check for a second
// fitting pose some answers were more than 1° off, after it none is.
import { describe, expect, it } from "vitest";
import {
  anchorTrials,
  deriveCamera,
  isWrongPose,
  solvePoseFromAnchorUnchecked,
  wrapAngle,
  type AnchorTrial,
  type Pose,
} from "../camera";
import { SOLVER_USERS, type SolverUser } from "./solverUsers";

const TRIALS = anchorTrials(20000, 7);

function before(u: SolverUser, t: AnchorTrial): Pose | null {
  return solvePoseFromAnchorUnchecked(deriveCamera(t.reading)!, { ...t.pixel, ...t.anchor }, u.limits(t));
}

const wrong = (t: AnchorTrial, p: Pose | null) => !!p && isWrongPose(t.truth, p.yawDeg, p.pitchDeg);

describe.each(SOLVER_USERS.map((u) => [u.name, u] as const))("%s over seeded cases", (_, u) => {
  it("accepts no wrong pose", () => {
    const wrongBefore = TRIALS.filter((t) => wrong(t, before(u, t)));
    expect(wrongBefore.length).toBeGreaterThan(50);
    // Each case that went wrong now gives the generating pose or nothing.
    for (const t of wrongBefore) expect([t.index, wrong(t, u.accepts(t))]).toEqual([t.index, false]);
    // And no other case goes wrong.
    expect(TRIALS.filter((t) => wrong(t, u.accepts(t))).map((t) => t.index)).toEqual([]);
  });

  it("keeps its other answers but for the anchors that fit two poses", () => {
    let kept = 0;
    let lost = 0;
    for (const t of TRIALS) {
      const p = before(u, t);
      if (!p || wrong(t, p)) continue;
      const q = u.accepts(t);
      if (!q) {
        lost++;
        continue;
      }
      kept++;
      expect(Math.abs(wrapAngle(q.yawDeg - p.yawDeg))).toBeLessThan(1e-6);
      expect(Math.abs(q.pitchDeg - p.pitchDeg)).toBeLessThan(1e-6);
    }
    expect(kept).toBeGreaterThan(10000);
    expect(lost / (kept + lost)).toBeLessThan(0.06);
  });
});
