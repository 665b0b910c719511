// One photo's camera as the shoot estimate sees it: where the drone was and
// where it looked, with the photo's calibration and fine tune applied.
import type { CameraSettings } from "../camera";
import type { ExifData } from "../../domain/exif";
import type { PhotoEditState } from "../../domain/photoEdit";
import { photoCamera } from "../positioning";

export interface Shot {
  lat: number;
  lon: number;
  yawDeg: number;
  pitchDeg: number;
  /** Metres above the ground. */
  altitude: number;
}

export function shotOf(exif: ExifData, state: PhotoEditState | undefined, settings: CameraSettings): Shot | null {
  const cam = photoCamera(exif, state, settings, true);
  if (!cam) return null;
  return { lat: cam.lat, lon: cam.lon, yawDeg: cam.yawDeg, pitchDeg: cam.pitchDeg, altitude: cam.altitude };
}
