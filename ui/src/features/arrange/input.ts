// The arrangement's input for one photo, from its edit state and projections:
// the enabled visible places as labels, the anchor marker and the texts as
// obstacles, and the crop (or the crop the photo file records) as the frame.
import type { SourceCropLike } from "../../domain/exif";
import type { Anchor, PhotoCrop, PhotoEditState, Point, ProjectedPoi } from "../../domain/photoEdit";

export type { SourceCropLike };
import { formatLabelDistance, type Units } from "../../domain/formats";
import type { AnchorStyle, FullLabelStyle } from "../../domain/styles";
import {
  anchorMarkerBox,
  boundaryTextBoxes,
  dotBox,
  drawnPois,
  freeTextBoxes,
  labelBox,
  labelFont,
  poiLabelName,
  type Measure,
  type TextEngine,
} from "../preview";
import { entryOf, type ArrangeCrop, type ArrangeInput, type ArrangeLabel, type ArrangeObstacle } from "./arrange";
import { occupiedAreas, type Area } from "./place";

export interface PlaceName {
  id: string;
  name: string;
  customName?: string;
}


export interface ArrangeScene {
  imageWidth: number;
  imageHeight: number;
  state: PhotoEditState;
  /** The project's places, for custom names. */
  places: readonly PlaceName[];
  labelStyle: FullLabelStyle;
  anchorStyle: Pick<AnchorStyle, "mode" | "showAddress" | "logoSize">;
  /** The crop the photo file records (an earlier export), used when the photo has no crop of its own. */
  sourceCrop: SourceCropLike | null;
  /** The photo hides distances whatever the style says. */
  showDistance?: boolean;
  units: Units;
  metricKm: boolean;
  /** A label's distance text; without it, the projection's distance. */
  distanceText?: (poi: ProjectedPoi) => string | null;
  engine: TextEngine;
  /** Span widths (`measureText`) for labels and the anchor. */
  measure: Measure;
  /** SVG text widths (`svgTextWidth`) for the boundary and free texts. */
  svgMeasure: Measure;
  /** The anchor logo's pixel size, when the mode is "logo" and the logo reads. */
  logoSize?: { width: number; height: number } | null;
}

export interface BuiltInput {
  input: ArrangeInput;
  /** Places left out: dot outside the frame, an offset that is not finite, a repeated id. */
  leftOut: string[];
}

export function sameOffset(a: Point | null | undefined, b: Point | null | undefined): boolean {
  const ax = a?.x ?? 0, ay = a?.y ?? 0, bx = b?.x ?? 0, by = b?.y ?? 0;
  return ax === bx && ay === by;
}

/** The frame: the photo's crop, else the recorded source crop, else none. */
export function arrangeFrame(crop: PhotoCrop | null | undefined, sourceCrop: SourceCropLike | null): ArrangeCrop | null {
  if (crop) return { cx: crop.cx, cy: crop.cy, w: crop.w, h: crop.h, angleDeg: crop.angleDeg };
  if (sourceCrop) return { cx: sourceCrop.cx, cy: sourceCrop.cy, w: sourceCrop.w, h: sourceCrop.h, angleDeg: sourceCrop.angle_deg };
  return null;
}

function insideFrame(p: Point, frame: ArrangeCrop | null, w: number, h: number): boolean {
  if (!frame) return p.x >= 0 && p.x <= w && p.y >= 0 && p.y <= h;
  const a = (frame.angleDeg * Math.PI) / 180;
  const dx = p.x - frame.cx, dy = p.y - frame.cy;
  const fx = Math.cos(a) * dx + Math.sin(a) * dy + frame.w / 2;
  const fy = -Math.sin(a) * dx + Math.cos(a) * dy + frame.h / 2;
  return fx >= 0 && fx <= frame.w && fy >= 0 && fy <= frame.h;
}

/** Whether the anchor is drawn on this photo. */
export function anchorShown(anchor: Anchor | null | undefined, state: PhotoEditState, mode: string | undefined): boolean {
  return !!anchor && !state.anchorHidden && mode !== "off" && mode !== "image-off";
}

export function buildArrangeInput(s: ArrangeScene): BuiltInput {
  const { state, labelStyle: style, engine } = s;
  const frame = arrangeFrame(state.crop, s.sourceCrop);
  const family = labelFont(style.fontId).family;
  const names = new Map(s.places.map((p) => [p.id, p]));
  const showDistance = style.showDistance !== false && s.showDistance !== false;
  const dotB = style.showBaseDots !== false ? dotBox(engine, s.imageWidth) : null;
  const labels: ArrangeLabel[] = [];
  const drawn = drawnPois(state);
  const leftOut = [...drawn.leftOut];
  for (const { poi, dot, offset } of drawn.pois) {
    if (!insideFrame(dot, frame, s.imageWidth, s.imageHeight)) {
      leftOut.push(poi.id);
      continue;
    }
    const b = labelBox({
      style,
      family,
      name: poiLabelName(poi, names.get(poi.id), engine),
      distanceText: !showDistance ? null : s.distanceText ? s.distanceText(poi) : formatLabelDistance(poi.distance, s.units, s.metricKm),
      imageWidth: s.imageWidth,
      engine,
      measure: s.measure,
    });
    const auto = entryOf(state.autoLabelOffsets, poi.id);
    const moved = offset.x !== 0 || offset.y !== 0;
    labels.push({
      id: poi.id,
      dot,
      offset: moved ? { x: offset.x, y: offset.y } : null,
      fixed: moved && !(auto && sameOffset(offset, auto)),
      box: b.box,
      dotBox: dotB,
      lineWidth: b.lineWidth,
      legReach: b.legReach,
    });
  }

  const obstacles: ArrangeObstacle[] = [];
  const anchor = state.anchor;
  if (anchor && anchorShown(anchor, state, s.anchorStyle.mode)) {
    const box = anchorMarkerBox({
      labelOffsetY: state.anchorLabelOffset ?? 0,
      name: anchor.name,
      anchorStyle: s.anchorStyle,
      labelStyle: style,
      family,
      logoSize: s.logoSize ?? null,
      calibrated: !!state.calibration,
      imageWidth: s.imageWidth,
      engine,
      measure: s.measure,
    });
    if (box && Number.isFinite(anchor.pixelX) && Number.isFinite(anchor.pixelY)) {
      obstacles.push({ kind: "marker", id: "house", at: { x: anchor.pixelX, y: anchor.pixelY }, box });
    }
  }
  const texts = {
    imageWidth: s.imageWidth,
    cropAngle: frame?.angleDeg ?? 0,
    familyOf: (id: string) => labelFont(id).family,
    measure: s.svgMeasure,
  };
  // A text whose position or size cannot be read is not drawn either.
  const usable = (o: ArrangeObstacle) => Number.isFinite(o.at.x) && Number.isFinite(o.at.y) && o.box.every(Number.isFinite);
  obstacles.push(...[...boundaryTextBoxes(state.blockMarker, texts), ...freeTextBoxes(state.freeTexts, texts)].filter(usable));

  return { input: { imageWidth: s.imageWidth, imageHeight: s.imageHeight, crop: frame, labels, obstacles }, leftOut };
}

/**
 * The taken areas of a photo for a new label (Auto POI): its drawn labels at
 * their own offsets, their legs and dots, the anchor marker and the texts.
 */
export function photoAreas(s: ArrangeScene): Area[] {
  const { input } = buildArrangeInput(s);
  const marker = input.obstacles.find((o) => o.kind === "marker");
  return occupiedAreas({
    imageWidth: s.imageWidth,
    lineWidth: typeof s.labelStyle.lineWidth === "number" ? s.labelStyle.lineWidth : 1.5,
    anchor: marker ? { at: marker.at, box: marker.box } : null,
    pois: input.labels.map((l) => ({ dot: l.dot, offset: l.offset, box: l.box, dotBox: l.dotBox ?? null })),
    texts: input.obstacles.filter((o) => o.kind === "boundaryText"),
  });
}
