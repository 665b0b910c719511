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
  /** The picture's own pixel size (a JPEG's frame, a DNG's default crop); null when the file does not tell. */
  picture_width?: number | null;
  picture_height?: number | null;
  /** Where the picture lies in the declared size when it is a part of it: a DNG's default crop. Never an export's crop. */
  picture_crop?: SourceCrop | null;
  [k: string]: unknown;
}

/**
 * The cut that places the picture in the photo's coordinate space: the crop an
 * earlier export recorded (`source_crop`), else the part of its full size a
 * DNG's picture is. Only placement reads this; whether a photo is an export
 * is `source_crop` alone.
 */
export function placementCrop(exif: Pick<ExifData, "source_crop" | "picture_crop"> | null | undefined): SourceCrop | null {
  return exif?.source_crop ?? exif?.picture_crop ?? null;
}

/**
 * The size the picture's pixels have, the base of output sizes: the file's
 * picture size when known, else the declared size. Null when neither is.
 */
export function pictureSize(
  exif: Pick<ExifData, "image_width" | "image_height" | "picture_width" | "picture_height"> | null | undefined,
): { width: number; height: number } | null {
  if (!exif) return null;
  const w = num(exif.picture_width), h = num(exif.picture_height);
  if (w !== null && h !== null && w > 0 && h > 0) return { width: w, height: h };
  const dw = num(exif.image_width), dh = num(exif.image_height);
  return dw !== null && dh !== null && dw > 0 && dh > 0 ? { width: dw, height: dh } : null;
}

/** A finite number, else null: the native record writes null for unknown values. */
export function num(v: unknown): number | null {
  return typeof v === "number" && Number.isFinite(v) ? v : null;
}
