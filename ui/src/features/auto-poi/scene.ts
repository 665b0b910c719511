// The pin choice's options for a photo as the preview draws it: the pins
// already there (at their dots), the areas other overlays take, and each
// candidate's label measured as the preview would draw it, with room for the
// travel times when they show.
import { areaRect, photoAreas, type ArrangeScene } from "../arrange";
import { displayName, dotBox, drawnPois, labelBox, labelFont } from "../preview";
import type { AutoPoiCandidate } from "./candidates";
import type { PinChoiceOptions, ReservedPin } from "./choose";
import { labelRoomLines, labelSizeOf } from "./frame";

export interface ChoiceSceneExtra {
  horizonV: PinChoiceOptions["horizonV"];
  /** The house pin when it shows: its position in the photo. */
  housePin: { u: number; v: number } | null;
  /** The distance text a label of this place shows (null for none). */
  distanceText: (c: AutoPoiCandidate) => string | null;
  travelTimesShown: boolean;
}

/** The id the house pin takes among the reserved pins. */
export const HOUSE_PIN_ID = "house-pin";

const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);

/** Every option of the pin choice but the pin count and maximum distance, which the run adds. */
export function choiceOptionsFor(scene: ArrangeScene, extra: ChoiceSceneExtra): PinChoiceOptions {
  const W = scene.imageWidth;
  const style = scene.labelStyle;
  const family = labelFont(style.fontId).family;
  const showDistance = style.showDistance !== false && scene.showDistance !== false;
  const reserved: ReservedPin[] = [];
  if (extra.housePin) reserved.push({ id: HOUSE_PIN_ID, u: extra.housePin.u, v: extra.housePin.v });
  for (const { poi, dot } of drawnPois(scene.state).pois) reserved.push({ id: poi.id, u: dot.x, v: dot.y });
  return {
    imageWidth: W,
    imageHeight: scene.imageHeight,
    horizonV: extra.horizonV,
    reserved,
    blocked: photoAreas(scene).map(areaRect),
    labelBox: (c) =>
      labelSizeOf(
        labelBox({
          style,
          family,
          name: displayName({ name: c.name, customName: c.starred !== undefined ? (c.customName ?? null) : null }, scene.engine),
          distanceText: showDistance ? labelRoomLines(extra.distanceText(c), extra.travelTimesShown) : null,
          imageWidth: W,
          engine: scene.engine,
          measure: scene.measure,
        }),
      ),
    arrange: true,
    lineWidth: (num(style.lineWidth, 1.5) * W) / 1000,
    dotRect: style.showBaseDots !== false ? dotBox(scene.engine, W) : null,
  };
}
