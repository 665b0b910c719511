// What the pin choice needs from the photo's camera and label style: the
// horizon row (per column under a crop angle) and each place's label size.
import { horizonY, type Camera } from "../camera";
import type { LabelBox } from "../preview";
import type { LabelSize } from "./choose";

/** The horizon for the pin choice: one row, or a row per column when the frame is turned. */
export function cameraHorizon(cam: Camera): number | ((u: number) => number) {
  return cam.cropAngle === 0 ? horizonY(cam) : (u: number) => horizonY(cam, u);
}

/**
 * Times the label may show later. A label keeps room for the longest of them
 * while travel times are shown, so pins chosen before the times arrive keep
 * their space.
 */
export const TRAVEL_ROOM_TEXTS: readonly string[] = ["59 min drive", "59 min walk"];

/** The distance lines to size a label for: its distance text, and the travel-time room when times show. */
export function labelRoomLines(distanceText: string | null, travelTimesShown: boolean): string[] | null {
  const lines = distanceText === null ? [] : [distanceText];
  if (travelTimesShown) lines.push(...TRAVEL_ROOM_TEXTS);
  return lines.length > 0 ? lines : null;
}

/** A measured label box as the pin choice takes it: centred over its dot, standing on it. */
export function labelSizeOf(b: LabelBox): LabelSize {
  return { width: 2 * Math.max(-b.box[0], b.box[2]), height: Math.max(0, -b.box[1]), reach: b.legReach };
}
