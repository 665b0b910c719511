// The user actions of anchor calibration, as registry entries so the
// Calibrate tab's buttons and Escape share one definition: Set Anchor Point,
// Click the known point, Use a different point, Recalibrate, Reset, and
// Escape leaving anchor placement.
import type { ActionRegistry } from "../../actions/registry";
import type { ExifData } from "../../domain/exif";
import { useAnchorMode } from "../../state/anchorMode";
import { photoByPath } from "../../state/photos";
import { useProject } from "../../state/project";
import { missingPositionSentence, positionOf } from "./gps";
import type { PositioningFlows } from "./flows";

export const ACTION_IDS = {
  setAnchor: "calibrate.set-anchor",
  clickKnownPoint: "calibrate.click-known-point",
  differentPoint: "calibrate.different-point",
  recalibrate: "calibrate.recalibrate",
  reset: "calibrate.reset",
  leaveAnchorMode: "anchor.leave",
} as const;

const NO_PHOTO = "Select an image";

/**
 * Anchor placement needs a usable drone position (valid, after a fix, with
 * its hemisphere): without one the anchor cannot calibrate anything. Else
 * the sentence saying why it is missing.
 */
export function anchorDisabledReason(exif: ExifData | null | undefined): string | null {
  if (exif && positionOf(exif) !== null && !exif.gps_unsigned) return null;
  return missingPositionSentence(exif ?? ({} as ExifData));
}

export function registerPositioningActions(registry: ActionRegistry, flows: PositioningFlows): () => void {
  const shown = () => useProject.getState().shown;
  const shownReason = () => {
    const path = shown();
    return path === null ? NO_PHOTO : anchorDisabledReason(photoByPath(path)?.exif);
  };
  const onShown = (fn: (path: string) => void) => () => {
    const path = shown();
    if (path !== null) fn(path);
  };
  const calibrationMode = () => !flows.flightData;
  const needsPhoto = () => (shown() === null ? NO_PHOTO : null);
  return registry.register(
    {
      id: ACTION_IDS.setAnchor,
      label: "Set Anchor Point",
      hint: "Click a point you can find on a map, then search for its address",
      visible: calibrationMode,
      disabledReason: shownReason,
      run: () => flows.enterAnchorMode(),
    },
    {
      id: ACTION_IDS.clickKnownPoint,
      label: "Click the known point",
      hint: "Click the point the last address belongs to; the photo calibrates at once",
      visible: calibrationMode,
      disabledReason: shownReason,
      run: () => flows.enterAnchorMode({ reuse: true }),
    },
    {
      id: ACTION_IDS.differentPoint,
      label: "Use a different point",
      hint: "Place a new anchor and search for its own address",
      visible: calibrationMode,
      disabledReason: shownReason,
      run: onShown((p) => flows.differentPoint(p)),
    },
    {
      id: ACTION_IDS.recalibrate,
      label: "Recalibrate",
      hint: "Remove this photo's anchor and place a new one",
      visible: calibrationMode,
      disabledReason: needsPhoto,
      run: onShown((p) => flows.recalibrate(p)),
    },
    {
      id: ACTION_IDS.reset,
      label: "Reset",
      hint: "Remove this photo's anchor and calibration",
      visible: calibrationMode,
      disabledReason: needsPhoto,
      run: onShown((p) => flows.reset(p)),
    },
    {
      id: ACTION_IDS.leaveAnchorMode,
      label: "Leave anchor placement",
      keys: [{ code: "Escape" }],
      disabledReason: () => (useAnchorMode.getState().active ? null : "Not placing an anchor"),
      run: () => flows.leaveAnchorMode(),
    },
  );
}
