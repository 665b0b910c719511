// A drone photo's metadata for the tests: a Phantom 4 Pro at 120 m over Zurich,
// 30° heading, 30° down, the aircraft heading 2° to its right.
import type { ExifData } from "../../domain/exif";

export function exifOf(over: Partial<ExifData> = {}): ExifData {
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
