// The interface's users of the one-anchor solve, as the seeded measurements
// run them: Correct all POIs and the migration re-solve (45° of heading, 30°
// of pitch, the aircraft's heading as second reference) and anchorOffsets
// with its default limits. Each answers the pose it accepts, or null.
import { anchorOffsets, TRIAL_SETTINGS, type AnchorTrial, type Pose, type PoseLimits } from "../camera";
import { correctAllDrag } from "./flightData";

export interface SolverUser {
  name: string;
  /** The limits the user hands the solve (for the measurement without the check). */
  limits: (t: AnchorTrial) => PoseLimits;
  accepts: (t: AnchorTrial) => Pose | null;
}

const wide = (t: AnchorTrial): PoseLimits => ({
  maxYawCorrectionDeg: 45,
  maxPitchCorrectionDeg: 30,
  altYawRefDeg: t.reading.flightYaw,
});

const drone = (t: AnchorTrial) => ({ lat: t.reading.lat!, lon: t.reading.lon! });

const fromOffsets = (t: AnchorTrial, o: { yawOffset: number; pitchOffset: number } | null | undefined): Pose | null =>
  o ? { yawDeg: t.reading.gimbalYaw! + o.yawOffset, pitchDeg: t.reading.gimbalPitch! + o.pitchOffset } : null;

export const SOLVER_USERS: readonly SolverUser[] = [
  {
    name: "Correct all POIs (45°/30°)",
    limits: wide,
    accepts: (t) => {
      const r = correctAllDrag({
        exif: t.exif,
        state: {},
        settings: TRIAL_SETTINGS,
        flightData: false,
        place: { id: "p", ...t.anchor },
        target: { x: t.pixel.u, y: t.pixel.v },
        places: [],
      });
      return r.ok ? fromOffsets(t, r.state.calibration) : null;
    },
  },
  {
    name: "migration re-solve (45°/30°)",
    limits: wide,
    accepts: (t) => fromOffsets(t, anchorOffsets(t.reading, drone(t), t.anchor, t.pixel, wide(t))),
  },
  {
    name: "anchorOffsets (default limits)",
    limits: () => ({}),
    accepts: (t) => fromOffsets(t, anchorOffsets(t.reading, drone(t), t.anchor, t.pixel)),
  },
];
