// The photo's positioning notices as the tool panel lists them, once its
// metadata has been read: missing metadata, the GPS banners, the positioning
// check, its warnings and the placement warnings, in that order.
import { cameraOf, type CameraSettings } from "../camera";
import type { ExifData } from "../../domain/exif";
import type { PhotoEditState, ShootOrigin } from "../../domain/photoEdit";
import type { Units } from "../../domain/formats";
import { isPendingAnchor } from "./calibration";
import { checkPositioning } from "./check";
import { positionOf } from "./gps";
import type { PhotoNotice } from "./notices";
import { positioningPhotoNotices } from "./photoNotices";
import { isPinOfAddress } from "./flightData";
import { isUsablePoint } from "../../domain/address";

export interface NoticeInputs {
  settings: CameraSettings;
  units(): Units;
  /** The folder's shoot origin, for a photo without its own. */
  folderOrigin?(): ShootOrigin | null;
  /** False in a local session: placing by hand needs address search, so it is not advised. */
  byHand?: boolean;
}

export function photoPositioningNotices(
  exif: ExifData | null | undefined,
  state: PhotoEditState | undefined,
  flightData: boolean,
  inputs: NoticeInputs,
): PhotoNotice[] {
  if (!exif) return [];
  const check = checkPositioning(exif, { sensorScale: inputs.settings.sensorScale });
  const origin = state?.origin ?? inputs.folderOrigin?.() ?? null;
  const anchor = state?.anchor && !isPendingAnchor(state.anchor) ? state.anchor : null;
  return positioningPhotoNotices(exif, check, {
    exifFirst: flightData,
    drone: positionOf(exif),
    address:
      origin?.kind === "address" && isUsablePoint(origin)
        ? { lat: origin.lat, lon: origin.lon, placeId: origin.placeId ?? null }
        : null,
    anchor: anchor ? { lat: anchor.lat, lon: anchor.lon, address: anchor.address, placeId: anchor.placeId ?? null } : null,
    // The house pin of the address origin, placed from it or by hand onto it, is the address itself.
    anchorIsHouse: !!anchor && (anchor.fromAddress === true || (flightData && isPinOfAddress(anchor, origin))),
    units: inputs.units(),
  }, inputs.byHand ?? true);
}

/** The tool panel's provider (order 20: after the saved-edits notice, before unreadable metadata). */
export function positioningNoticeProvider(inputs: NoticeInputs) {
  return {
    id: "positioning",
    order: 20,
    notices: (ctx: { photo: { exif: ExifData | null | undefined }; edits: PhotoEditState | undefined; flightData: boolean }) =>
      photoPositioningNotices(ctx.photo.exif, ctx.edits, ctx.flightData, inputs),
  };
}

/** The Info tab's "Camera": the camera list's description of the model. */
export function cameraDescriptionOf(exif: ExifData): string | null {
  return cameraOf(exif)?.description ?? null;
}
