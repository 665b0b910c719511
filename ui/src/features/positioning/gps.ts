// Checks of a photo's GPS position: is it usable, was it recorded before the
// drone had a fix, which copy of it is used, and what to tell the user.
import { haversineKm, type LatLon } from "../camera";
import { num, type ExifData } from "../../domain/exif";
import type { PhotoNotice } from "./notices";

const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);

/** Finite, on the globe, and not at the null island (recorded before a fix). */
export function isValidPosition(lat: unknown, lon: unknown): boolean {
  if (!finite(lat) || !finite(lon)) return false;
  if (Math.abs(lat) > 90 || Math.abs(lon) > 180) return false;
  return !(Math.abs(lat) < 1 && Math.abs(lon) < 1);
}

/** The photo's position when it is valid. */
export function positionOf(exif: ExifData | null | undefined): LatLon | null {
  if (!exif) return null;
  const lat = num(exif.lat);
  const lon = num(exif.lon);
  return lat !== null && lon !== null && isValidPosition(lat, lon) ? { lat, lon } : null;
}

/** Recorded before a GPS fix: moved aside already, or both values near 0. */
export function isBeforeFix(exif: ExifData): boolean {
  if (exif.gps_no_fix) return true;
  return finite(exif.lat) && finite(exif.lon) && Math.abs(exif.lat) < 1 && Math.abs(exif.lon) < 1;
}

/**
 * As a photo's metadata arrives: a position recorded before a fix is moved
 * aside so that nothing uses it; the raw values are kept for the sidecar.
 */
export function moveAsideNoFix(exif: ExifData): ExifData {
  if (!(finite(exif.lat) && finite(exif.lon) && Math.abs(exif.lat) < 1 && Math.abs(exif.lon) < 1)) return exif;
  return {
    ...exif,
    lat: null,
    lon: null,
    gps_source: null,
    gps_conflict: false,
    gps_conflict_with: null,
    gps_no_fix: { lat: exif.lat, lon: exif.lon },
  };
}

const median = (values: number[]): number => {
  const s = [...values].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 === 1 ? s[mid]! : (s[mid - 1]! + s[mid]!) / 2;
};

const OUTLIER_KM = 0.05;

/**
 * The valid positions without the ones far (50 m) from their median centre,
 * which are left out only when the rest are a strict majority.
 */
export function consensusPositions(list: ReadonlyArray<LatLon | null | undefined>): LatLon[] {
  const valid = list.filter((p): p is LatLon => !!p && isValidPosition(p.lat, p.lon));
  if (valid.length === 0) return [];
  const lat = median(valid.map((p) => p.lat));
  const lon = median(valid.map((p) => p.lon));
  const near = valid.filter((p) => haversineKm(lat, lon, p.lat, p.lon) <= OUTLIER_KM);
  return near.length * 2 > valid.length ? near : valid;
}

// ---- banners -------------------------------------------------------------------

export const NO_FIX_MESSAGE =
  "This photo's GPS position was recorded before the drone had a GPS fix, so nothing can be placed on it. Photos taken once the drone shows a GPS fix carry their real position.";
const HEMISPHERE_MESSAGE =
  "This photo's GPS position has no N/S or E/W letters, so Velmorant can't tell which hemisphere it was taken in. Ask whoever edited the photo to keep the GPS letters, or open the original file from the drone.";
const NO_GPS_SENTENCE = "This photo has no GPS data — Velmorant needs the location EXIF that drones embed.";

const copiesDisagree = (which: string, used: string): string =>
  `This photo carries two GPS positions more than 1 km apart (${which}). Velmorant uses the ${used}; check the labels, or open the original file from the drone.`;

const CONFLICTS: Record<string, string> = {
  "exif|drone-dji": copiesDisagree("the camera's and the drone's", "camera's"),
  "exif|xmp-exif": copiesDisagree("the camera's and the copy an editing app kept", "camera's"),
  "drone-dji|xmp-exif": copiesDisagree("the drone's flight data and the copy an editing app kept", "drone's"),
};

export const MISSING_METADATA: PhotoNotice = {
  id: "missing-metadata",
  severity: "error",
  title: "Missing Image Metadata",
  message: "EXIF data is incomplete or missing. POI positioning requires GPS and camera metadata from your drone.",
};

/** The GPS notes of a photo, in order, the two "from" notes included. */
export function gpsWarnings(exif: ExifData): PhotoNotice[] {
  const out: PhotoNotice[] = [];
  const valid = isValidPosition(exif.lat, exif.lon);
  if (exif.gps_unsigned)
    out.push({ id: "gps-hemisphere-unknown", severity: "error", title: "GPS Without Hemisphere", message: HEMISPHERE_MESSAGE });
  if (isBeforeFix(exif))
    out.push({ id: "gps-no-fix", severity: "error", title: "GPS Recorded Before a Fix", message: NO_FIX_MESSAGE });
  if (exif.gps_conflict && valid) {
    const message = CONFLICTS[`${exif.gps_source ?? ""}|${exif.gps_conflict_with ?? ""}`];
    if (message) out.push({ id: "gps-copies-disagree", severity: "warning", title: "GPS Copies Disagree", message });
  }
  if (valid && exif.gps_source === "drone-dji")
    out.push({
      id: "gps-from-flight-data",
      severity: "info",
      title: "Position From Flight Data",
      message:
        "This photo's standard GPS block is missing; Velmorant is using the position the drone wrote in its flight data.",
    });
  if (valid && exif.gps_source === "xmp-exif")
    out.push({
      id: "gps-from-xmp",
      severity: "info",
      title: "Position From the XMP Copy",
      message:
        "This photo's standard GPS block is missing; Velmorant is using the copy of the position an editing app kept in the photo's XMP data.",
    });
  return out;
}

/**
 * The GPS banners of a photo: "Missing Image Metadata" first when the position
 * is not valid and no GPS error explains why, then the notes without the two
 * that only say where the position came from.
 */
export function gpsBanners(exif: ExifData): PhotoNotice[] {
  const notes = gpsWarnings(exif).filter((n) => n.id !== "gps-from-flight-data" && n.id !== "gps-from-xmp");
  const missing = !isValidPosition(exif.lat, exif.lon) && !notes.some((n) => n.severity === "error");
  return missing ? [MISSING_METADATA, ...notes] : notes;
}

/** One sentence on why a photo has no usable position. */
export function missingPositionSentence(exif: ExifData): string {
  if (exif.gps_unsigned) return HEMISPHERE_MESSAGE;
  if (isBeforeFix(exif)) return NO_FIX_MESSAGE;
  return NO_GPS_SENTENCE;
}
