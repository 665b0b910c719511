// From a photo's metadata to the camera: the camera description the
// interface's own model derives from, and the fields every geometry command
// request carries.
import { num, type ExifData } from "../../domain/exif";
import type { ProjectionModel } from "../../domain/settings";
import { FALLBACK_CAMERA, findCamera, type MatchedCamera } from "./database";
import type { CameraDescription } from "./pinhole";

export interface Logger {
  info(line: string): void;
  warn(line: string): void;
}

export const consoleLogger: Logger = {
  info: (line) => console.log(line),
  warn: (line) => console.warn(line),
};

/** Read once at start; a change takes effect after a reload. */
export interface CameraSettings {
  sensorScale: number;
  projectionModel: ProjectionModel;
}

// Every feature reads the settings at start; the legacy model is announced once a run.
let legacyAnnounced = false;

export function readCameraSettings(
  reader: { sensorScale(): number; projectionModel(): ProjectionModel },
  log: Logger,
): CameraSettings {
  const settings = { sensorScale: reader.sensorScale(), projectionModel: reader.projectionModel() };
  if (settings.projectionModel === "v1" && !legacyAnnounced) {
    legacyAnnounced = true;
    log.info("Projection model: LEGACY V1 (desktop escape flag)");
  }
  return Object.freeze(settings);
}

const DEFAULT_WIDTH = 5280;
const DEFAULT_HEIGHT = 3956;
const DEFAULT_ALTITUDE = 80;

const positive = (v: unknown): number | null => {
  const n = num(v);
  return n !== null && n > 0 ? n : null;
};
const sizeOr = (v: unknown, fallback: number): number => {
  const n = num(v);
  return n === null || n === 0 ? fallback : n;
};

export function cameraOf(exif: ExifData): MatchedCamera | null {
  return findCamera([exif.camera_model]);
}

interface Lens {
  description: string;
  sensorWidth: number;
  sensorHeight: number;
  focalLength: number;
  fromExif: boolean;
}

function lensOf(exif: ExifData): Lens {
  const row = cameraOf(exif) ?? FALLBACK_CAMERA;
  const focal = positive(exif.focal_length);
  return {
    description: row.description,
    sensorWidth: row.sensorWidth,
    sensorHeight: row.sensorHeight,
    focalLength: focal ?? row.defaultFocalLength,
    fromExif: focal !== null,
  };
}

function crop(exif: ExifData) {
  const has = exif.has_crop === true;
  return {
    left: has ? num(exif.crop_left) : null,
    top: has ? num(exif.crop_top) : null,
    right: has ? num(exif.crop_right) : null,
    bottom: has ? num(exif.crop_bottom) : null,
    angle: has ? num(exif.crop_angle) : null,
  };
}

export function cameraFromExif(exif: ExifData, settings: CameraSettings): CameraDescription {
  const lens = lensOf(exif);
  const c = crop(exif);
  return {
    lat: num(exif.lat),
    lon: num(exif.lon),
    altitudeRel: num(exif.altitude_relative),
    altitudeAbs: num(exif.altitude_absolute),
    gimbalYaw: num(exif.gimbal_yaw) ?? 0,
    gimbalPitch: num(exif.gimbal_pitch) ?? -45,
    flightYaw: num(exif.flight_yaw),
    focalLength: lens.focalLength,
    sensorWidth: lens.sensorWidth * settings.sensorScale,
    sensorHeight: lens.sensorHeight * settings.sensorScale,
    imageWidth: sizeOr(exif.image_width, DEFAULT_WIDTH),
    imageHeight: sizeOr(exif.image_height, DEFAULT_HEIGHT),
    cropLeft: c.left,
    cropTop: c.top,
    cropRight: c.right,
    cropBottom: c.bottom,
    cropAngle: c.angle,
  };
}

/** The fields `project_pois_to_image`, `unproject_to_gps` and `calibrate_anchor` share. */
export interface ProjectionFields {
  projection_model: ProjectionModel;
  drone_lat: number | null;
  drone_lon: number | null;
  altitude: number;
  gimbal_yaw: number;
  gimbal_pitch: number;
  image_width: number;
  image_height: number;
  sensor_width: number;
  sensor_height: number;
  focal_length: number;
  crop_left: number | null;
  crop_top: number | null;
  crop_right: number | null;
  crop_bottom: number | null;
  crop_angle: number | null;
}

export function buildProjectionParams(exif: ExifData, settings: CameraSettings, log: Logger): ProjectionFields {
  const lens = lensOf(exif);
  const c = crop(exif);
  log.info(
    `Camera: ${lens.description} | Sensor: ${lens.sensorWidth.toFixed(2)}×${lens.sensorHeight.toFixed(2)}mm | ` +
      `FL: ${lens.focalLength}mm${lens.fromExif ? " (EXIF)" : " (DB default)"}`,
  );
  return {
    projection_model: settings.projectionModel,
    drone_lat: num(exif.lat),
    drone_lon: num(exif.lon),
    altitude: num(exif.altitude_relative) ?? num(exif.altitude_absolute) ?? DEFAULT_ALTITUDE,
    gimbal_yaw: num(exif.gimbal_yaw) ?? 0,
    gimbal_pitch: num(exif.gimbal_pitch) ?? -45,
    image_width: sizeOr(exif.image_width, DEFAULT_WIDTH),
    image_height: sizeOr(exif.image_height, DEFAULT_HEIGHT),
    sensor_width: lens.sensorWidth * settings.sensorScale,
    sensor_height: lens.sensorHeight * settings.sensorScale,
    focal_length: lens.focalLength,
    crop_left: c.left,
    crop_top: c.top,
    crop_right: c.right,
    crop_bottom: c.bottom,
    crop_angle: c.angle,
  };
}
