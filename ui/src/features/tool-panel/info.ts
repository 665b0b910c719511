// The Info tab's rows ("Quick EXIF") and the notice for a photo whose
// metadata could not be read.
import { pictureSize, type ExifData } from "../../domain/exif";
import { hasEdits, hasWork, type PhotoEditState } from "../../domain/photoEdit";
import { fileName } from "../../domain/photoOrder";
import type { NoticeProvider } from "./seams";

export const NA = "N/A";

export interface InfoRow {
  label: string;
  value: string;
}

const fixed = (v: number | null | undefined, digits: number, unit = "") =>
  typeof v === "number" && Number.isFinite(v) ? `${v.toFixed(digits)}${unit}` : NA;

/** An angle brought into −180..180 (180 stays 180, −180 becomes 180). */
export function wrapDegrees(a: number): number {
  const r = ((((a + 180) % 360) + 360) % 360) - 180;
  return r === -180 ? 180 : r;
}

/**
 * The heading the projection uses in flight-data mode when the calibration
 * came from the EXIF or from a dragged place: the gimbal yaw plus the yaw
 * offset less the fine tune. Null when that does not apply.
 */
export function headingInUse(exif: ExifData | null | undefined, s: PhotoEditState | undefined, flightData: boolean): number | null | "n/a" {
  if (!flightData || !s?.calibration) return null;
  if (s.calibrationSource !== "exif" && s.calibrationSource !== "poi") return null;
  const yaw = exif?.gimbal_yaw;
  if (typeof yaw !== "number" || !Number.isFinite(yaw)) return "n/a";
  return wrapDegrees(yaw + s.calibration.yawOffset - (s.yawFineTune ?? 0));
}

/** The model text, led by the maker when the model does not already name it ("Acme 2", not "2"). */
export function cameraText(e: Pick<ExifData, "camera_model" | "camera_make">): string | null {
  const model = e.camera_model?.trim() || null;
  const make = e.camera_make?.trim() || null;
  if (!make) return model;
  if (!model) return make;
  return model.toLowerCase().includes(make.toLowerCase()) ? model : `${make} ${model}`;
}

/**
 * The picture's own size beside the declared one, only where the two differ
 * (a resized copy that kept its EXIF, a DNG's default crop): places and crops
 * use the declared size, exports the picture's.
 */
function pictureSizeRow(e: ExifData | null): InfoRow[] {
  const picture = pictureSize(e);
  if (!e || !picture || !(e.image_width > 0 && e.image_height > 0)) return [];
  if (picture.width === e.image_width && picture.height === e.image_height) return [];
  return [{ label: "Picture size", value: `${picture.width} × ${picture.height}` }];
}

export function infoRows(
  path: string,
  exif: ExifData | null | undefined,
  s: PhotoEditState | undefined,
  flightData: boolean,
  describeCamera: (e: ExifData) => string | null,
): InfoRow[] {
  const e = exif ?? null;
  const camera = e ? describeCamera(e) ?? cameraText(e) : null;
  const w = e?.image_width;
  const h = e?.image_height;
  const rows: InfoRow[] = [
    { label: "File name", value: fileName(path) },
    { label: "Camera", value: camera || NA },
    { label: "Dimensions", value: w && h ? `${w} × ${h}` : NA },
    ...pictureSizeRow(e),
    { label: "Latitude", value: fixed(e?.lat, 6) },
    { label: "Longitude", value: fixed(e?.lon, 6) },
    { label: "Alt (rel)", value: fixed(e?.altitude_relative, 1, "m") },
    { label: "Gimbal Yaw", value: fixed(e?.gimbal_yaw, 1, "°") },
    { label: "Flight Yaw", value: fixed(e?.flight_yaw, 1, "°") },
  ];
  const heading = headingInUse(e, s, flightData);
  if (heading !== null) rows.push({ label: "Heading in use", value: heading === "n/a" ? NA : fixed(heading, 1, "°") });
  rows.push({ label: "Gimbal Pitch", value: fixed(e?.gimbal_pitch, 1, "°") });
  if (s?.crop || e?.has_crop) rows.push({ label: "Crop", value: "Yes" });
  return rows;
}

/** Whether "Reset Image Edits" is offered: the photo has any work. */
export function canReset(s: PhotoEditState | undefined): boolean {
  return hasEdits(s) || hasWork(s);
}

export const FAILED_TO_READ: NoticeProvider = {
  id: "metadata-unreadable",
  order: 40,
  notices: ({ photo }) =>
    photo.exif === null && !!(photo.base64 || photo.hires_base64)
      ? [
          {
            id: "failed-to-read-metadata",
            severity: "error",
            title: "Failed to Read Metadata",
            message: "Could not read image metadata. The file may be corrupted or in an unsupported format.",
          },
        ]
      : [],
};
