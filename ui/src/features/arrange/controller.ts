// "Arrange labels" over the open project: the arrangement of a photo from its
// state (cached by its input), the button's state worked out off the drag
// path, applying a result with its undo record per trigger, the undo, and the
// arrangement that follows a Correct-all-POIs drag once the new projection
// has arrived.
import { create } from "zustand";
import { placementCrop } from "../../domain/exif";
import type { PhotoEditState, ProjectedPoi } from "../../domain/photoEdit";
import type { Units } from "../../domain/formats";
import { photoByPath } from "../../state/photos";
import { editsOf, updateEdits, useProject } from "../../state/project";
import { drawnPhoto, fullLabelStyle, overlaySpace, pageEngine, pageMeasurer, photoSpaceOf } from "../preview";
import type { ArrangeOutput } from "./arrange";
import { buildArrangeInput, type ArrangeScene } from "./input";
import {
  applyArrangement,
  arrangeResultLine,
  canArrange,
  createArrangeCache,
  shouldApply,
  undoArrangement,
  type ArrangeCache,
  type ArrangeTrigger,
  type ArrangeUndo,
} from "./session";

export interface ArrangePorts {
  units(): { units: Units; metricKm: boolean };
  /** A label's distance text, as the preview shows it (see the preview's ports). */
  distanceText?(path: string, poi: ProjectedPoi): string | null;
  log(line: string, error: unknown): void;
}

interface PhotoArrangeUi {
  /** The button is usable (worked out when no drag runs). */
  can: boolean;
  /** The arrangement failed for this photo's input. */
  failed: boolean;
  /** The line after the last arrangement or undo. */
  line: string | null;
  undo: Partial<Record<ArrangeTrigger, ArrangeUndo>>;
}

export const useArrangeUi = create<{ byPath: Readonly<Record<string, PhotoArrangeUi>> }>(() => ({ byPath: {} }));

const blank: PhotoArrangeUi = { can: false, failed: false, line: null, undo: {} };

function setUi(path: string, fn: (u: PhotoArrangeUi) => PhotoArrangeUi) {
  useArrangeUi.setState((s) => ({ byPath: { ...s.byPath, [path]: fn(s.byPath[path] ?? blank) } }));
}

export function arrangeUiOf(path: string): PhotoArrangeUi {
  return useArrangeUi.getState().byPath[path] ?? blank;
}

let ports: ArrangePorts | null = null;
let cache: ArrangeCache = createArrangeCache();

/** The photo's arrangement scene, or null when it has no calibration or no known size. */
export function arrangeSceneOf(path: string): ArrangeScene | null {
  const photo = photoByPath(path);
  // The canvas's own picture of the photo: the house pin placed from the
  // address and the logo's real size are obstacles too.
  const drawn = drawnPhoto(path, editsOf(path));
  const state = drawn?.state;
  if (!photo || !drawn || !state || !state.calibration) return null;
  const space = photoSpaceOf(path) ?? overlaySpace(photo.exif, null, path);
  if (!space) return null;
  const project = useProject.getState();
  const measurer = pageMeasurer();
  const u = ports?.units() ?? { units: "metric" as const, metricKm: false };
  const style = fullLabelStyle(project.labelStyle);
  const anchorStyle = project.anchorStyle ?? {};
  return {
    imageWidth: space.width,
    imageHeight: space.height,
    state,
    places: project.places,
    labelStyle: style,
    anchorStyle: {
      mode: typeof anchorStyle.mode === "string" ? anchorStyle.mode : "pin",
      showAddress: typeof anchorStyle.showAddress === "boolean" ? anchorStyle.showAddress : true,
      logoSize: typeof anchorStyle.logoSize === "number" ? anchorStyle.logoSize : 100,
    },
    sourceCrop: placementCrop(photo.exif),
    units: u.units,
    metricKm: u.metricKm,
    ...(ports?.distanceText ? { distanceText: (poi: ProjectedPoi) => ports!.distanceText!(path, poi) } : {}),
    engine: pageEngine(),
    measure: measurer.measureText,
    svgMeasure: measurer.svgTextWidth,
    logoSize: drawn.logoSize,
  };
}

/** The photo's arrangement as it stands (cached by input), or null. */
export function arrangementOf(path: string): ArrangeOutput | null {
  const scene = arrangeSceneOf(path);
  if (!scene) return null;
  return cache.resultFor(path, buildArrangeInput(scene).input);
}

/** Works the button's state out again (at a drag's end or in idle time). */
export function refreshArrangeState(path: string) {
  const scene = arrangeSceneOf(path);
  const result = scene ? cache.resultFor(path, buildArrangeInput(scene).input) : null;
  const failed = !!scene && result === null;
  const can = canArrange(result);
  const cur = arrangeUiOf(path);
  if (cur.can !== can || cur.failed !== failed) setUi(path, (u) => ({ ...u, can, failed }));
}

/** Arranges the photo's labels and applies the result; answers the result line (null when nothing ran). */
export function arrangeNow(path: string, trigger: ArrangeTrigger): string | null {
  const result = arrangementOf(path);
  if (!result) return null;
  if (!shouldApply(result, trigger)) {
    if (trigger === "button") setUi(path, (u) => ({ ...u, line: arrangeResultLine(result) }));
    return trigger === "button" ? arrangeResultLine(result) : null;
  }
  const state = editsOf(path) ?? {};
  const applied = applyArrangement(state, result, trigger);
  updateEdits(path, (s) => ({ ...s, poiOffsets: applied.poiOffsets, autoLabelOffsets: applied.autoLabelOffsets }));
  const line = trigger === "button" ? arrangeResultLine(result) : null;
  setUi(path, (u) => ({ ...u, line: trigger === "button" ? line : u.line, undo: { ...u.undo, [trigger]: applied.undo } }));
  // The button's state follows in idle time (the panel works it out again for the new
  // offsets): a second arrangement here would lengthen the frame that draws the result.
  return line;
}

/** Undoes the photo's last arrangement of this trigger; answers the line. */
export function undoArrange(path: string, trigger: ArrangeTrigger = "button"): string | null {
  const record = arrangeUiOf(path).undo[trigger];
  if (!record) return null;
  const state: PhotoEditState = editsOf(path) ?? {};
  const present = new Set((state.projectedPois ?? []).map((p) => p.id));
  const r = undoArrangement(state, record, (id) => present.has(id));
  updateEdits(path, (s) => ({ ...s, poiOffsets: r.poiOffsets, autoLabelOffsets: r.autoLabelOffsets }));
  setUi(path, (u) => {
    const undo = { ...u.undo };
    delete undo[trigger];
    return { ...u, line: r.line, undo };
  });
  return r.line;
}

/**
 * After a Correct-all-POIs drag the labels are arranged again once the
 * projection for the new calibration has arrived. A projection request starts
 * as soon as the calibration changes and older answers are dropped, so the
 * first projection applied after the last calibration change is its own.
 */
function watchProjections() {
  const fresh = new Map<string, boolean>();
  const waiting = new Set<string>();
  const off = useProject.subscribe((s, prev) => {
    if (s.edits === prev.edits) return;
    for (const [path, st] of Object.entries(s.edits)) {
      const before = prev.edits[path];
      if (st === before) continue;
      if (st.calibration !== before?.calibration) fresh.set(path, false);
      else if (st.projectedPois !== before?.projectedPois) {
        fresh.set(path, true);
        if (waiting.delete(path)) arrangeNow(path, "drag");
      }
    }
  });
  return {
    stop: off,
    afterDrag(path: string) {
      if (fresh.get(path) === false) waiting.add(path);
      else arrangeNow(path, "drag");
    },
  };
}

let watcher: ReturnType<typeof watchProjections> | null = null;

export function installArrange(p: ArrangePorts): () => void {
  ports = p;
  cache = createArrangeCache({ log: p.log });
  watcher = watchProjections();
  const measurer = pageMeasurer();
  // Fonts that finish loading change the boxes: the cached results are stale.
  const offFonts = measurer.subscribe(() => cache.clear());
  return () => {
    offFonts();
    watcher?.stop();
    watcher = null;
    ports = null;
  };
}

/** A Correct-all-POIs drag ended having turned the camera. */
export function arrangeAfterCorrectAll(path: string) {
  watcher?.afterDrag(path);
}

/** Test builds: the arrangement of a photo as it stands, and its timing. */
export function arrangeProbe() {
  return {
    result: (path: string) => arrangementOf(path),
    input: (path: string) => {
      const scene = arrangeSceneOf(path);
      return scene ? buildArrangeInput(scene) : null;
    },
    ui: (path: string) => arrangeUiOf(path),
  };
}
