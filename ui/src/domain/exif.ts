// A photo's metadata as `read_exif` answers it. Every field the interface reads
// is listed; the native record may carry more, which is kept as it came.

export interface SourceCrop {
  cx: number;
  cy: number;
  w: number;
  h: number;
  angle_deg: number;
  orig_w: number;
  orig_h: number;
}

/** The cut itself, without the original frame's size. */
export type SourceCropLike = Pick<SourceCrop, "cx" | "cy" | "w" | "h" | "angle_deg">;

export interface ExifData {
  camera_model: string | null;
  focal_length: number | null;
  image_width: number;
  image_height: number;
  lat: number | null;
  lon: number | null;
  altitude_absolute: number | null;
  altitude_relative: number | null;
  gimbal_yaw: number | null;
  gimbal_pitch: number | null;
  flight_yaw: number | null;
  crop_left: number | null;
  crop_top: number | null;
  crop_right: number | null;
  crop_bottom: number | null;
  crop_angle: number | null;
  has_crop: boolean;
  source_crop: SourceCrop | null;
  date_time_original: string | null;
  file_size: number | null;
  xmp_rating: number | null;
  gps_source: "exif" | "drone-dji" | "xmp-exif" | null;
  gps_unsigned?: boolean;
  gps_conflict?: boolean;
  gps_conflict_with?: string | null;
  /** The camera's maker (EXIF Make). */
  camera_make?: string | null;
  /** A position recorded before a GPS fix, moved aside so it is never used (kept for the sidecar's snapshot). */
  gps_no_fix?: { lat: number; lon: number } | null;
  [k: string]: unknown;
}

/** A finite number, else null: the native record writes null for unknown values. */
export function num(v: unknown): number | null {
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}
