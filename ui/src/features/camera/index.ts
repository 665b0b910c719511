// The interface's camera model: the camera database, the pinhole camera with
// projection and unprojection, the yaw/pitch solvers, the geodesy helpers and
// the fields of the native geometry requests. No React, no native calls.
export {
  CAMERA_DATABASE,
  FALLBACK_CAMERA,
  findCamera,
  type CameraRow,
  type MatchedCamera,
} from "./database";
export {
  DEG_PER_RAD,
  METRES_PER_DEGREE,
  RAD_PER_DEG,
  degreeLengths,
  flatDistance,
  haversineKm,
  initialBearing,
  localOffset,
  toDeg,
  toRad,
  wrapAngle,
  type Enu,
} from "./geodesy";
export {
  deriveCamera,
  horizonY,
  projectPoint,
  unprojectPoint,
  type Camera,
  type CameraDescription,
  type DeriveOptions,
  type LatLon,
  type ProjectedPoint,
} from "./pinhole";
export {
  anchorOffsets,
  pointsOffsets,
  solvePoseFromAnchor,
  solvePoseFromPoints,
  type CalibrationOffsets,
  type ImagePlace,
  type OffsetOptions,
  type PointsOffsets,
  type PointsOptions,
  type PointsPose,
  type Pose,
  type PoseLimits,
} from "./solvers";
export { legacyPitchOffset, legacyYawOffset, type LegacyInput } from "./legacy";
// For the seeded measurements of the solve's users (their tests and benchmark).
export { solvePoseFromAnchorUnchecked } from "./solvers";
export { anchorTrials, isWrongPose, TRIAL_SETTINGS, type AnchorTrial } from "./trials";
export {
  buildProjectionParams,
  cameraFromExif,
  cameraOf,
  consoleLogger,
  readCameraSettings,
  type CameraSettings,
  type Logger,
  type ProjectionFields,
} from "./params";
export { describeCamera, droneExif } from "./fixtures";
