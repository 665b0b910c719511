// Sample cameras for tests and measurements: a Phantom 4 Pro photo (1" sensor,
// 8.8 mm lens, 4000 x 3000) at 120 m over Zurich, 30° heading, 30° down, the
// aircraft heading 2° to its right; and a bare camera description of that camera.
import type { ExifData } from "../../domain/exif";
import type { CameraDescription } from "./pinhole";

export function droneExif(over: Partial<ExifData> = {}): ExifData {
  return {
    camera_model: "FC6310",
    focal_length: 8.8,
    image_width: 4000,
    image_height: 3000,
    lat: 47.37,
    lon: 8.54,
    altitude_absolute: 520,
    altitude_relative: 120,
    gimbal_yaw: 30,
    gimbal_pitch: -30,
    flight_yaw: 32,
    crop_left: null,
    crop_top: null,
    crop_right: null,
    crop_bottom: null,
    crop_angle: null,
    has_crop: false,
    source_crop: null,
    date_time_original: null,
    file_size: null,
    xmp_rating: null,
    gps_source: "exif",
    ...over,
  };
}

export function describeCamera(over: Partial<CameraDescription> = {}): CameraDescription {
  return {
    lat: 47.3,
    lon: 8.5,
    altitudeRel: 100,
    altitudeAbs: null,
    gimbalYaw: 0,
    gimbalPitch: -30,
    flightYaw: null,
    focalLength: 8.8,
    sensorWidth: 13.2,
    sensorHeight: 8.8,
    imageWidth: 4000,
    imageHeight: 3000,
    cropLeft: null,
    cropTop: null,
    cropRight: null,
    cropBottom: null,
    cropAngle: null,
    ...over,
  };
}
