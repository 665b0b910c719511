// What the canvas drawing needs from the rest of the run, handed in once by
// the composition root: the distance units, the Correct-all-POIs drag of the
// positioning feature, and the page's one text measurer.
import type { Units } from "../../domain/formats";
import type { PhotoEditState, Point, ProjectedPoi, ShootOrigin } from "../../domain/photoEdit";
import { currentTextEngine, type TextEngine } from "./engine";
import { createTextMeasurer, domMeasurePort, watchFontLoading, type FontSet, type FontWatch, type TextMeasurer } from "./measure";

export interface PreviewPorts {
  units(): { units: Units; metricKm: boolean };
  /** A dot's drag turns the camera instead of moving the dot. */
  correctAllOn(): boolean;
  /** The camera turned so that the place lands on `target` (photo pixels); false when refused. */
  correctAll(path: string, placeId: string, target: Point): boolean;
  /** A Correct-all-POIs drag ended having turned the camera. */
  correctAllEnded(path: string): void;
  /**
   * A label's distance text (route metres or travel time when known, else
   * the straight distance from the photo's distance origin; null: none).
   * Without it labels show the projection's distance.
   */
  distanceText?(path: string, poi: ProjectedPoi): string | null;
  /** Flight-data mode: the state with the house pin placed from the photographed address. */
  withHousePin?(path: string, state: PhotoEditState, folderOrigin: ShootOrigin | null): PhotoEditState;
}

const NO_PORTS: PreviewPorts = {
  units: () => ({ units: "metric", metricKm: false }),
  correctAllOn: () => false,
  correctAll: () => false,
  correctAllEnded: () => {},
};

let ports: PreviewPorts = NO_PORTS;

export function installPreview(p: PreviewPorts): () => void {
  ports = p;
  return () => {
    if (ports === p) ports = NO_PORTS;
  };
}

export function previewPorts(): PreviewPorts {
  return ports;
}

let measurer: TextMeasurer | null = null;
let engine: TextEngine | null = null;

/** The page's text engine, fixed for the run. */
export function pageEngine(): TextEngine {
  engine ??= currentTextEngine();
  return engine;
}

/** The page's measurer (labels, boxes and the arrangement share its cache). */
export function pageMeasurer(): TextMeasurer {
  measurer ??= createTextMeasurer(domMeasurePort(document), pageEngine());
  return measurer;
}

let fontWatch: FontWatch | null = null;

/** Labels are measured again once the page's fonts finish loading. */
export function watchPageFonts(): () => void {
  if (typeof document === "undefined" || !document.fonts) return () => {};
  const watch = watchFontLoading(document.fonts as unknown as FontSet, pageMeasurer());
  fontWatch = watch;
  return () => {
    watch.stop();
    if (fontWatch === watch) fontWatch = null;
  };
}

/**
 * Faces were registered or replaced (a custom font added to the page, say):
 * the measuring cache is emptied and the labels, their boxes and the
 * arrangement's input are measured again.
 */
export function fontsChanged(): void {
  if (fontWatch) fontWatch.changed();
  else pageMeasurer().fontsLoaded();
}

const spaces = new Map<string, { width: number; height: number }>();

/** The coordinate space the canvas drew a photo in (its metadata's size, else the picture's own). */
export function notePhotoSpace(path: string, size: { width: number; height: number }) {
  spaces.set(path, { width: size.width, height: size.height });
}

export function photoSpaceOf(path: string): { width: number; height: number } | null {
  return spaces.get(path) ?? null;
}
