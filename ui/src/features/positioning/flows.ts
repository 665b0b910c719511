// The positioning flows over the shared project state: projecting a photo's
// places (numbered per photo, only the latest answer applied), anchor
// calibration with its failure hints, the resets, the fine tune, custom POIs
// and, in flight-data mode, the flight-data calibration kept in step, the
// corrected line's Reset and the Correct-all drag. Native calls go through
// the injected command layer; every answer is dropped when a newer folder
// opened meanwhile.
import { cameraFromExif, type CameraSettings, type Logger } from "../camera";
import { num, type ExifData } from "../../domain/exif";
import type { PhotoEditState, Point, ProjectedPoi } from "../../domain/photoEdit";
import { fileName } from "../../domain/photoOrder";
import type { Commands, NativeRecord } from "../../platform/commands";
import { useAnchorMode } from "../../state/anchorMode";
import { hideAnchorRing, showAnchorRing, useAnchorRing } from "../../state/anchorRing";
import { rememberAddress, useLastAddress, type UsedAddress } from "../../state/lastAddress";
import { photoByPath, usePhotos } from "../../state/photos";
import { editsOf, updateEdits, useProject, type ProjectPlace } from "../../state/project";
import {
  CALIBRATION_FAILED,
  CUSTOM_POI_ABOVE_HORIZON,
  CUSTOM_POI_NEEDS_CALIBRATION,
  UNSOLVED_LOG,
  applyCalibrationAnswer,
  calibrationFailureHint,
  calibrationFailureToast,
  calibrationRequest,
  createLatestOnly,
  customPoiFailed,
  customPoiRequest,
  placePendingAnchor,
  projectionRequest,
  resetCalibration,
  stillPendingAt,
  type CalibrationAnswer,
  type PickedPlace,
  type PoiRef,
} from "./calibration";
import { flightDataCalibration } from "./check";
import {
  calibrationInUse,
  correctAllDrag,
  defaultAnchorLabelOffset,
  effectiveOffsets,
  resetToFlightData,
  withFlightDataCalibration,
  type PlaceRef,
} from "./flightData";
import { usePositioningUi } from "./store";

export interface PositioningPorts {
  commands: Pick<Commands, "projectPoisToImage" | "calibrateAnchor" | "unprojectToGps">;
  /** Read once at start. */
  settings: CameraSettings;
  /** "Pins from flight data", fixed for the run. */
  flightData: boolean;
  log: Logger;
  /** The calibration failure's own toast place. */
  failureToast(text: string, durationMs: number): void;
}

export type CustomPoiOutcome = { ok: true; lat: number; lon: number } | { ok: false; message: string };

/** A project place as the projection sends it: its display name. */
export function poiRefOf(p: ProjectPlace): PoiRef {
  return { id: p.id, name: p.customName || p.name, lat: p.lat, lon: p.lon };
}

/** The answer of `project_pois_to_image`, entries that are not projected places left out. */
export function projectedOf(answer: unknown): ProjectedPoi[] {
  if (!Array.isArray(answer)) return [];
  return answer.filter(
    (p): p is ProjectedPoi =>
      !!p && typeof p === "object" && typeof (p as ProjectedPoi).id === "string" && Number.isFinite((p as ProjectedPoi).x),
  );
}

export type PositioningFlows = ReturnType<typeof createPositioning>;

/** The photo's width as the camera model takes it (its default when the metadata has none). */
export const imageWidthOf = (exif: ExifData): number => cameraFromExif(exif, { sensorScale: 1, projectionModel: "v2" }).imageWidth ?? 0;

export function createPositioning(ports: PositioningPorts) {
  const { commands, settings, flightData, log } = ports;
  const latest = createLatestOnly();
  const generation = () => usePhotos.getState().folderLoad;
  const exifOf = (path: string): ExifData | null => photoByPath(path)?.exif ?? null;
  const places = () => useProject.getState().places;

  // ---- projection ---------------------------------------------------------------

  /**
   * Projects the project's places into the photo with its calibration in use
   * (less the fine tune). Answers whether an answer was applied.
   */
  async function project(path: string): Promise<boolean> {
    const exif = exifOf(path);
    if (!exif) return false;
    const state = editsOf(path);
    const calibration = calibrationInUse(exif, state, settings, flightData);
    if (!calibration) return false;
    const gen = generation();
    const n = latest.begin(path);
    const pois = places().map(poiRefOf);
    if (pois.length === 0) {
      if ((state?.projectedPois?.length ?? 0) > 0) updateEdits(path, (s) => ({ ...s, projectedPois: [] }));
      return true;
    }
    const request = projectionRequest(exif, pois, { ...state, calibration }, settings, log);
    let answer: unknown;
    try {
      answer = await commands.projectPoisToImage(request as unknown as NativeRecord);
    } catch (e) {
      if (gen === generation()) log.warn(`[Projection] project_pois_to_image failed for ${fileName(path)}: ${String(e)}`);
      return false;
    }
    if (gen !== generation() || !latest.isLatest(path, n)) return false;
    updateEdits(path, (s) => ({ ...s, projectedPois: projectedOf(answer) }));
    return true;
  }

  /** What the shown photo's projection depends on; a change projects it again. */
  function projectionKey(path: string): string | null {
    const exif = exifOf(path);
    if (!exif) return null;
    const state = editsOf(path);
    const calibration = calibrationInUse(exif, state, settings, flightData);
    if (!calibration) return null;
    const off = effectiveOffsets(state, calibration);
    const list = places().map((p) => [p.id, p.customName || p.name, p.lat, p.lon]);
    return JSON.stringify([generation(), off.yawOffset, off.pitchOffset, list]);
  }

  /**
   * Projects the shown photo whenever its calibration, fine tune or the place
   * list changes, and when a photo whose projection is out of date is shown.
   */
  function watchProjection(): () => void {
    const done = new Map<string, string>();
    let lastGen = generation();
    const run = () => {
      if (generation() !== lastGen) {
        lastGen = generation();
        done.clear();
      }
      const path = useProject.getState().shown;
      if (path === null) return;
      const key = projectionKey(path);
      if (key === null || done.get(path) === key) return;
      done.set(path, key);
      void project(path);
    };
    const offProject = useProject.subscribe((s, prev) => {
      if (s.shown !== prev.shown || s.edits !== prev.edits || s.places !== prev.places) run();
    });
    const offPhotos = usePhotos.subscribe((s, prev) => {
      if (s.photos !== prev.photos || s.folderLoad !== prev.folderLoad) run();
    });
    run();
    return () => {
      offProject();
      offPhotos();
    };
  }

  // ---- flight-data mode: the flight data's calibration kept in step ---------------

  /**
   * In flight-data mode every photo that passes the positioning check and has
   * no calibration of another source carries the flight data's, in step with
   * its metadata. Only photos whose metadata or state changed are looked at.
   */
  function keepFlightDataInStep(): () => void {
    if (!flightData) return () => {};
    const seen = new Map<string, { exif: unknown; state: unknown }>();
    const sync = () => {
      const { photos } = usePhotos.getState();
      const { edits } = useProject.getState();
      let changed: Record<string, PhotoEditState> | null = null;
      for (const p of photos) {
        if (!p.exif) continue;
        const cur = edits[p.path];
        const last = seen.get(p.path);
        if (last && last.exif === p.exif && last.state === cur) continue;
        const base = cur ?? {};
        const next = withFlightDataCalibration(base, p.exif, settings);
        seen.set(p.path, { exif: p.exif, state: next === base ? cur : next });
        if (next !== base) (changed ??= {})[p.path] = next;
      }
      if (changed) useProject.setState((s) => ({ edits: { ...s.edits, ...changed } }));
    };
    const offPhotos = usePhotos.subscribe((s, prev) => {
      if (s.folderLoad !== prev.folderLoad) seen.clear();
      if (s.photos !== prev.photos) sync();
    });
    const offProject = useProject.subscribe((s, prev) => {
      if (s.edits !== prev.edits) sync();
    });
    sync();
    return () => {
      offPhotos();
      offProject();
    };
  }

  // ---- anchor placement and calibration -----------------------------------------

  /** Anchor mode: the next click on the photo places the anchor (reusing the last address when asked). */
  function enterAnchorMode(opts: { reuse?: boolean; markingProperty?: boolean } = {}) {
    usePositioningUi.setState({ reuse: !!opts.reuse && useLastAddress.getState().address !== null });
    useAnchorMode.setState({ active: true, markingProperty: !!opts.markingProperty });
  }

  function leaveAnchorMode() {
    usePositioningUi.setState({ reuse: false });
    useAnchorMode.setState({ active: false, markingProperty: false });
  }

  /** A click in anchor mode: a pending anchor at that pixel, the ring over it. */
  function clickAnchor(path: string, x: number, y: number) {
    const reuse = usePositioningUi.getState().reuse;
    leaveAnchorMode();
    // An answer still on its way belongs to the calibration this click replaces.
    latest.begin(path);
    updateEdits(path, (s) => placePendingAnchor(s, x, y, flightData));
    showAnchorRing({ path, x, y });
    const last = useLastAddress.getState().address;
    if (reuse && last) void calibrateWith(path, { x, y }, last);
  }

  /**
   * Calibrates the photo's pending anchor at `click` with a place: its
   * address picked in the box or the last one reused. Nothing happens when
   * the anchor is no longer pending at that pixel. Answers whether the
   * calibration was stored.
   */
  async function calibrateWith(path: string, click: Point, place: PickedPlace | UsedAddress): Promise<boolean> {
    const exif = exifOf(path);
    if (!exif || !stillPendingAt(editsOf(path), click.x, click.y)) return false;
    const gen = generation();
    let answer: CalibrationAnswer;
    if (flightData) {
      // The pose stays the flight data's: the click only marks where the place is.
      const c = flightDataCalibration(exif);
      answer = { yaw_offset: c.yawOffset, pitch_offset: c.pitchOffset, solved: true };
    } else {
      try {
        answer = (await commands.calibrateAnchor(
          calibrationRequest(exif, place, click, settings, log) as unknown as NativeRecord,
        )) as unknown as CalibrationAnswer;
      } catch (e) {
        if (gen !== generation()) return false;
        log.warn(`[Calibrate] calibrate_anchor failed: ${String(e)}`);
        ports.failureToast(CALIBRATION_FAILED, calibrationFailureToast(null).durationMs);
        return false;
      }
    }
    const state = editsOf(path);
    if (gen !== generation() || !state || !stillPendingAt(state, click.x, click.y)) return false;
    const width = imageWidthOf(exif);
    const next = applyCalibrationAnswer(state, place, answer, flightData, width);
    if (!next) {
      log.warn(`[Calibrate] ${UNSOLVED_LOG}`);
      const toast = calibrationFailureToast(calibrationFailureHint(place, exif));
      ports.failureToast(toast.text, toast.durationMs);
      return false;
    }
    updateEdits(path, () => next);
    const ring = useAnchorRing.getState().ring;
    if (ring?.path === path) hideAnchorRing();
    rememberAddress({
      lat: place.lat,
      lon: place.lon,
      name: place.name,
      address: place.address,
      ...(place.placeId ? { placeId: place.placeId } : {}),
    });
    return true;
  }

  /** "Use: {name}": the pending anchor calibrated with the last address. */
  function useLastFor(path: string): Promise<boolean> {
    const last = useLastAddress.getState().address;
    const a = editsOf(path)?.anchor;
    if (!last || !a) return Promise.resolve(false);
    return calibrateWith(path, { x: a.pixelX, y: a.pixelY }, last);
  }

  /** Reset (and Cancel): anchor, calibration and everything placed with them go. */
  function reset(path: string) {
    latest.begin(path);
    updateEdits(path, resetCalibration);
    if (useAnchorRing.getState().ring?.path === path) hideAnchorRing();
  }

  function recalibrate(path: string) {
    reset(path);
    enterAnchorMode();
  }

  /** "Use a different point": this photo does not reuse the last address. */
  function differentPoint(path: string) {
    usePositioningUi.setState((s) => ({ declined: { ...s.declined, [path]: true } }));
    enterAnchorMode();
  }

  function renameAnchor(path: string, name: string) {
    const trimmed = name.trim();
    updateEdits(path, (s) => (s.anchor && trimmed && trimmed !== s.anchor.name ? { ...s, anchor: { ...s.anchor, name: trimmed } } : s));
  }

  /** "Reset position": the anchor's label back to its default offset. */
  function resetAnchorLabel(path: string) {
    const exif = exifOf(path);
    if (!exif) return;
    const width = imageWidthOf(exif);
    updateEdits(path, (s) => ({ ...s, anchorLabelOffset: defaultAnchorLabelOffset(width) }));
  }

  // ---- fine tune -------------------------------------------------------------------

  const tenth = (v: number) => Math.round(Math.max(-20, Math.min(20, v)) * 10) / 10;

  function setFineTune(path: string, change: { yaw?: number; pitch?: number }) {
    updateEdits(path, (s) => ({
      ...s,
      ...(change.yaw !== undefined ? { yawFineTune: tenth(change.yaw) } : {}),
      ...(change.pitch !== undefined ? { pitchFineTune: tenth(change.pitch) } : {}),
    }));
  }

  function resetFineTune(path: string) {
    updateEdits(path, (s) => {
      const { yawFineTune: _y, pitchFineTune: _p, ...rest } = s;
      return rest;
    });
  }

  // ---- custom POIs -----------------------------------------------------------------

  /** Where a click on the photo lies on the ground, or why it cannot be placed. */
  async function placeCustomPoi(path: string, click: Point): Promise<CustomPoiOutcome> {
    const exif = exifOf(path);
    const state = editsOf(path);
    const calibration = exif ? calibrationInUse(exif, state, settings, flightData) : null;
    const request = exif && calibration ? customPoiRequest(exif, { ...state, calibration }, click, settings, log) : null;
    if (!request) return { ok: false, message: CUSTOM_POI_NEEDS_CALIBRATION };
    try {
      const at = await commands.unprojectToGps(request as unknown as NativeRecord);
      const pair = Array.isArray(at) ? at : null;
      const lat = num(pair?.[0]);
      const lon = num(pair?.[1]);
      if (lat === null || lon === null) return { ok: false, message: CUSTOM_POI_ABOVE_HORIZON };
      return { ok: true, lat, lon };
    } catch (e) {
      return { ok: false, message: customPoiFailed(String(e)) };
    }
  }

  // ---- flight-data mode: corrected line and Correct all ----------------------------------

  const placeRefs = (): PlaceRef[] => places().map((p) => ({ id: p.id, lat: p.lat, lon: p.lon }));

  /** The corrected line's Reset: back to where the flight data places every POI. */
  function resetToFlight(path: string) {
    const exif = exifOf(path);
    if (!exif) return;
    updateEdits(path, (s) => resetToFlightData(exif, s, placeRefs(), settings));
    clearRefusal(path);
  }

  function clearRefusal(path: string) {
    if (usePositioningUi.getState().refusal?.path === path) usePositioningUi.setState({ refusal: null });
  }

  /**
   * A POI's dot dragged to `target` (photo pixels) with Correct all POIs on:
   * the camera turns so that the POI lands there, or the refusal is shown.
   */
  function correctAll(path: string, placeId: string, target: Point): boolean {
    const exif = exifOf(path);
    const place = placeRefs().find((p) => p.id === placeId);
    if (!exif || !place) return false;
    const r = correctAllDrag({ exif, state: editsOf(path) ?? {}, settings, flightData, place, target, places: placeRefs() });
    if (!r.ok) {
      usePositioningUi.setState({ refusal: { path, text: r.message } });
      return false;
    }
    updateEdits(path, () => r.state);
    clearRefusal(path);
    return true;
  }

  return {
    settings,
    flightData,
    project,
    watchProjection,
    keepFlightDataInStep,
    enterAnchorMode,
    leaveAnchorMode,
    clickAnchor,
    calibrateWith,
    useLastFor,
    reset,
    recalibrate,
    differentPoint,
    renameAnchor,
    resetAnchorLabel,
    setFineTune,
    resetFineTune,
    placeCustomPoi,
    resetToFlight,
    correctAll,
  };
}
