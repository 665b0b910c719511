// What the canvas draws of a photo, beyond its stored state: in flight-data
// mode the house pin placed from the photographed address (with its badge),
// and the anchor logo at its own pixel size. The preview draws from it and
// the label arrangement takes its obstacles from it, so both see the same.
import type { PhotoEditState, ShootOrigin } from "../../domain/photoEdit";
import { anchorLogoOf, useLogoLibrary, type AnchorLogo } from "../../state/libraries";
import { useFolderOrigin } from "../../state/folderOrigin";
import { useModes } from "../../state/modes";
import { editsOf } from "../../state/project";
import { previewPorts } from "./session";

export interface DrawnPhoto {
  /** The state as drawn: with the house pin from the address in flight-data mode. */
  state: PhotoEditState;
  /** The anchor logo's own pixel size, when one reads. */
  logoSize: { width: number; height: number } | null;
}

/** The state the canvas draws for a photo. */
export function drawnState(path: string, stored: PhotoEditState, flightData: boolean, folderOrigin: ShootOrigin | null): PhotoEditState {
  return flightData ? (previewPorts().withHousePin?.(path, stored, folderOrigin) ?? stored) : stored;
}

/** The logo's pixel size as drawn, or null when no logo is drawn. */
export function drawnLogoSize(logo: AnchorLogo): { width: number; height: number } | null {
  return logo.kind === "ready" ? { width: logo.width, height: logo.height } : null;
}

/** The photo as the canvas draws it now (from the stores), or null without a state. */
export function drawnPhoto(path: string, stored: PhotoEditState | undefined = editsOf(path)): DrawnPhoto | null {
  if (!stored) return null;
  return {
    state: drawnState(path, stored, useModes.getState().flightData, useFolderOrigin.getState().origin),
    logoSize: drawnLogoSize(anchorLogoOf(useLogoLibrary.getState())),
  };
}
