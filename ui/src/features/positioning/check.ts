// Can places be positioned on a photo from its own metadata, and with which
// camera? The first missing piece decides the answer; doubtful pieces become
// warnings and lower the confidence.
import {
  cameraOf,
  deriveCamera,
  toDeg,
  wrapAngle,
  type CalibrationOffsets,
  type Camera,
} from "../camera";
import { num, type ExifData } from "../../domain/exif";
import { isBeforeFix, isValidPosition, NO_FIX_MESSAGE } from "./gps";
import type { PhotoNotice } from "./notices";

/** The camera looking along the aircraft's heading when both headings are known. */
export function flightDataCalibration(exif: ExifData): CalibrationOffsets {
  const gimbal = num(exif.gimbal_yaw);
  const flight = num(exif.flight_yaw);
  return { yawOffset: gimbal !== null && flight !== null ? wrapAngle(flight - gimbal) : 0, pitchOffset: 0 };
}

export type PositioningReason =
  | "gps-no-fix"
  | "no-gps"
  | "no-altitude"
  | "aircraft-heading-only"
  | "no-gimbal-heading"
  | "no-gimbal-pitch"
  | "no-dimensions"
  | "unknown-camera";

export type PoseWarningCode = "focal-from-camera-db" | "heading-from-gimbal" | "heading-divergent" | "absolute-altitude";

export interface Pose {
  camera: Camera;
  calibration: CalibrationOffsets;
  headingDeg: number;
  headingSource: "flight" | "gimbal";
  headingGapDeg: number | null;
  altitudeM: number;
  altitudeSource: "relative" | "absolute";
  pitchDeg: number;
  hfovDeg: number;
  confidence: "A" | "B" | "C";
  sensorId: string;
  warnings: { code: PoseWarningCode; message: string }[];
}

export type PositioningResult =
  | { ok: false; reason: PositioningReason; message: string }
  | { ok: true; pose: Pose };

const missing = (what: string) =>
  `This image is missing required positioning data: ${what}. Please upload a JPEG file with complete EXIF data.`;

const MESSAGES: Record<Exclude<PositioningReason, "unknown-camera">, string> = {
  "gps-no-fix": NO_FIX_MESSAGE,
  "no-gps": missing("its GPS position"),
  "no-altitude": missing("its altitude"),
  "aircraft-heading-only":
    "This photo has the aircraft heading but no camera (gimbal) heading, so labels can't be placed on it yet.",
  "no-gimbal-heading": missing("the camera (gimbal) heading"),
  "no-gimbal-pitch": missing("the camera (gimbal) pitch"),
  "no-dimensions": missing("its pixel size"),
};

const fail = (reason: Exclude<PositioningReason, "unknown-camera">): PositioningResult => ({
  ok: false,
  reason,
  message: MESSAGES[reason],
});

const DIVERGENT_DEG = 45;

export function checkPositioning(exif: ExifData, options: { sensorScale: number }): PositioningResult {
  const scale = options.sensorScale;
  if (!(scale > 0.8 && scale < 1.25)) throw new RangeError(`sensorScale ${scale} is outside (0.8, 1.25)`);

  if (isBeforeFix(exif)) return fail("gps-no-fix");
  if (!isValidPosition(exif.lat, exif.lon)) return fail("no-gps");
  const lat = exif.lat as number;
  const lon = exif.lon as number;

  // The relative altitude decides when it is a number, even 0.
  const rel = num(exif.altitude_relative);
  const abs = num(exif.altitude_absolute);
  const altitudeSource = rel !== null ? "relative" : abs !== null && abs > 0 ? "absolute" : null;
  const altitude = rel ?? (abs !== null && abs > 0 ? abs : null);
  if (altitudeSource === null || altitude === null || altitude <= 0) return fail("no-altitude");

  const gimbalYaw = num(exif.gimbal_yaw);
  const flightYaw = num(exif.flight_yaw);
  if (gimbalYaw === null) return fail(flightYaw !== null ? "aircraft-heading-only" : "no-gimbal-heading");
  const headingSource = flightYaw !== null ? "flight" : "gimbal";
  const gap = flightYaw !== null ? wrapAngle(flightYaw - gimbalYaw) : null;

  const gimbalPitch = num(exif.gimbal_pitch);
  if (gimbalPitch === null) return fail("no-gimbal-pitch");
  const width = num(exif.image_width);
  const height = num(exif.image_height);
  if (width === null || height === null || !(width > 0) || !(height > 0)) return fail("no-dimensions");

  const row = cameraOf(exif);
  if (!row)
    return {
      ok: false,
      reason: "unknown-camera",
      message: `The camera "${exif.camera_model || "unknown"}" is not in Velmorant's camera list, so its field of view is unknown and labels can't be placed.`,
    };

  const warnings: Pose["warnings"] = [];
  const exifFocal = num(exif.focal_length);
  const focal = exifFocal !== null && exifFocal > 0 ? exifFocal : row.defaultFocalLength;
  if (focal !== exifFocal)
    warnings.push({
      code: "focal-from-camera-db",
      message: `No focal length in the EXIF: the ${row.description} default (${row.defaultFocalLength} mm) is used.`,
    });

  const calibration = flightDataCalibration(exif);
  const hasCrop = exif.has_crop === true;
  const sensorWidth = row.sensorWidth * scale;
  const camera = deriveCamera(
    {
      lat,
      lon,
      altitudeRel: altitude,
      altitudeAbs: null,
      gimbalYaw,
      gimbalPitch,
      flightYaw,
      focalLength: focal,
      sensorWidth,
      sensorHeight: row.sensorHeight * scale,
      imageWidth: width,
      imageHeight: height,
      cropLeft: hasCrop ? num(exif.crop_left) : null,
      cropTop: hasCrop ? num(exif.crop_top) : null,
      cropRight: hasCrop ? num(exif.crop_right) : null,
      cropBottom: hasCrop ? num(exif.crop_bottom) : null,
      cropAngle: hasCrop ? num(exif.crop_angle) : null,
    },
    { yawOffsetUser: calibration.yawOffset, pitchOffsetUser: calibration.pitchOffset },
  );
  if (!camera) return fail("no-gimbal-heading");

  if (headingSource === "gimbal")
    warnings.push({
      code: "heading-from-gimbal",
      message: "No aircraft (flight) heading in the EXIF: the gimbal heading is used, which can sit a few degrees off.",
    });
  else if (gap !== null && Math.abs(gap) > DIVERGENT_DEG)
    warnings.push({
      code: "heading-divergent",
      message: `The aircraft and gimbal headings differ by ${Math.abs(gap).toFixed(1)} degrees (more than 45): the aircraft heading is used, check the pins.`,
    });
  if (altitudeSource === "absolute")
    warnings.push({
      code: "absolute-altitude",
      message: "No relative (take-off) altitude in the EXIF: the GPS altitude is used, so pins can sit too high or too low.",
    });

  const confidence =
    altitudeSource === "absolute" ? "C" : headingSource === "flight" && Math.abs(gap ?? 0) <= DIVERGENT_DEG ? "A" : "B";
  return {
    ok: true,
    pose: {
      camera,
      calibration,
      headingDeg: wrapAngle(camera.yawDeg),
      headingSource,
      headingGapDeg: gap,
      altitudeM: altitude,
      altitudeSource,
      pitchDeg: camera.pitchDeg,
      hfovDeg: toDeg(2 * Math.atan(sensorWidth / (2 * focal))),
      confidence,
      sensorId: row.id,
      warnings,
    },
  };
}

// ---- what the photo's banners say ----------------------------------------------

const BY_HAND = " To place them by hand, turn off Pins from flight data in Settings.";

const FLIGHT_DATA_TEXTS: Partial<Record<PositioningReason, string>> = {
  "no-gps": "This photo has no GPS position in its EXIF, so places can't be positioned on it.",
  "gps-no-fix": NO_FIX_MESSAGE,
  "no-altitude": "This photo has no altitude in its EXIF, so places can't be positioned on it.",
  "no-gimbal-heading": "This photo has no camera (gimbal) heading in its EXIF, so places can't be positioned on it.",
  "aircraft-heading-only":
    "This photo has the aircraft heading but no camera (gimbal) heading, so places can't be positioned on it yet.",
  "no-gimbal-pitch": "This photo has no camera (gimbal) pitch in its EXIF, so places can't be positioned on it.",
  "no-dimensions": "This photo has no pixel size in its EXIF, so places can't be positioned on it.",
};

/**
 * The banner text of a failed check: the check's message, or in flight-data
 * mode the mode's own. `byHand` false leaves out the advice to place by hand
 * (a local session cannot calibrate: that needs address search).
 */
export function positioningFailureText(
  failure: { reason: PositioningReason; message: string },
  flightData: boolean,
  byHand = true,
): string {
  if (!flightData) return failure.message;
  const text = FLIGHT_DATA_TEXTS[failure.reason] ?? failure.message;
  return failure.reason === "no-gps" || failure.reason === "gps-no-fix" || !byHand ? text : text + BY_HAND;
}

const WARNING_TITLES: Record<PoseWarningCode, string> = {
  "focal-from-camera-db": "Focal Length Assumed",
  "heading-from-gimbal": "Heading From the Gimbal",
  "heading-divergent": "Headings Disagree",
  "absolute-altitude": "GPS Altitude Used",
};

/**
 * The check's notices: the failure as an error (none for a missing or
 * before-a-fix position, which the GPS banners already explain), or the pose's
 * warnings.
 */
export function positioningNotices(result: PositioningResult, flightData: boolean, byHand = true): PhotoNotice[] {
  if (!result.ok) {
    if (result.reason === "no-gps" || result.reason === "gps-no-fix") return [];
    return [
      {
        id: result.reason,
        severity: "error",
        title: result.reason === "unknown-camera" ? "Unknown Camera" : "Can't Position Places",
        message: positioningFailureText(result, flightData, byHand),
      },
    ];
  }
  return result.pose.warnings.map((w) => ({
    id: w.code,
    severity: "warning",
    title: WARNING_TITLES[w.code],
    message: w.message,
  }));
}
