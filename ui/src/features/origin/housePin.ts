// What the house-pin card says about the shown photo's pin: placed by hand,
// placed from the address, or why there is none.
import type { CameraSettings } from "../camera";
import type { ExifData } from "../../domain/exif";
import type { PhotoEditState, ShootOrigin } from "../../domain/photoEdit";
import { defaultAnchorLabelOffset, flightDataState, passesCheck, photoCamera, placeHousePin } from "../positioning";
import { handPin } from "./changes";
import { effectiveOrigin } from "./records";

export type HousePinStatus = { pin: "hand" | "address" | "outside" | "no-pose"; labelMoved: boolean };

export const HOUSE_PIN_TEXTS: Record<HousePinStatus["pin"], string> = {
  hand: "Placed by hand.",
  address: "Approximate. Drag it onto the house if needed.",
  outside: "The address falls outside this photo, so there is no pin here. Distances are still measured from it.",
  "no-pose": "This photo has no pose yet, so the pin can't be placed.",
};

/** Null unless the photo measures from an address. */
export function housePinStatus(
  exif: ExifData | null | undefined,
  state: PhotoEditState | undefined,
  folder: ShootOrigin | null,
  settings: CameraSettings,
): HousePinStatus | null {
  const origin = effectiveOrigin(state?.origin, folder);
  if (origin?.kind !== "address") return null;
  const hand = handPin(state);
  const cam = exif ? photoCamera(exif, state, settings, true) : null;
  const shown = exif ? flightDataState(exif, state, folder, settings) : null;
  const anchor = shown?.anchor ?? null;
  // The canvas draws a pin without an offset with its label at 0.
  const offset = typeof shown?.anchorLabelOffset === "number" ? shown.anchorLabelOffset : 0;
  const labelMoved = !!anchor && !shown?.anchorHidden && cam !== null && offset !== defaultAnchorLabelOffset(cam.imageWidth);
  if (hand) return { pin: "hand", labelMoved };
  if (anchor) return { pin: "address", labelMoved };
  return { pin: exif && passesCheck(exif, settings) ? "outside" : "no-pose", labelMoved: false };
}

/**
 * The photo's state as the canvas draws it in flight-data mode: with the
 * house pin placed from its effective address when it has none by hand.
 */
export function withHousePin(
  exif: ExifData | null | undefined,
  state: PhotoEditState,
  folder: ShootOrigin | null,
  settings: CameraSettings,
): PhotoEditState {
  if (!exif) return state;
  return placeHousePin(state, exif, effectiveOrigin(state.origin, folder), settings);
}
