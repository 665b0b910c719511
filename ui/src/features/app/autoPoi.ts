// Wires Auto POI into the frame (flight-data mode only): the run's ports over
// the project stores (search centre and reach from the origin, the native
// projection, the preview's label boxes and occupied areas, the place list),
// the run record in the photo's state (saved with it; other photos' records
// through the sidecar patch), undo, and the tab.
import { sendLearningSignal, type SignalKind } from "../../api/signals";
import { autoPoiRequestCategories } from "../../domain/categories";
import { formatDistance } from "../../domain/formats";
import { fileName } from "../../domain/photoOrder";
import type { AutoPoiRun, PhotoEditState, ProjectedPoi } from "../../domain/photoEdit";
import type { ExifData } from "../../domain/exif";
import type { NativeRecord } from "../../platform/commands";
import { useFavorites } from "../../state/favorites";
import { useFolderOrigin } from "../../state/folderOrigin";
import { useModes } from "../../state/modes";
import { photoByPath, usePhotos } from "../../state/photos";
import { editsOf, setActiveTab, updateEdits, useProject, type ProjectPlace } from "../../state/project";
import { anchorShown, arrangeSceneOf } from "../arrange";
import {
  applyPins,
  AutoPoiTab,
  blockingReason,
  cameraHorizon,
  choiceOptionsFor,
  createAutoPoiFlow,
  createAutoPoiSettings,
  installAutoPoiView,
  pinMark,
  planUndo,
  reachNote,
  runRecord,
  starredCandidates,
  takenKeys,
  undoRun,
  type AutoPoiCandidate,
  type PinChoiceOptions,
  type UndoWorld,
} from "../auto-poi";
import { consoleLogger, type CameraSettings } from "../camera";
import { autoPoiCentre, categoryReachM, droneDistanceM, effectiveOrigin, searchReachM } from "../origin";
import { nearbySearch } from "../place-search";
import { placeKey, placeOperations, removedPlaceKeys, starredInFrame, starredReachNote, travelModeOf, usePlacesUi } from "../places";
import {
  calibrationInUse,
  checkPositioning,
  photoCamera,
  positioningFailureText,
  positionOf,
  positioningFlows,
  projectionRequest,
} from "../positioning";
import { displayName, drawnPhoto, drawnPois, pageEngine } from "../preview";
import { onReset, registerTabBody } from "../tool-panel";
import type { AppContext } from "./bootstrap";
import { sampleFolderOpen } from "./onboarding";
import { labelTextOf } from "./places";
import { sidecarPersistence } from "./sidecars";

const own = <T,>(m: Readonly<Record<string, T>> | undefined | null, k: string): T | undefined =>
  m && Object.hasOwn(m, k) ? m[k] : undefined;

/** A map of offsets with `id` set to `value`, or without it for null. */
function withOffset<T>(m: Readonly<Record<string, T>> | undefined, id: string, value: T | null): Record<string, T> {
  const next = { ...(m ?? {}) };
  if (value === null) delete next[id];
  else next[id] = value;
  return next;
}

/**
 * Why a photo has no pose to pin from (the positioning check's sentence in
 * flight-data mode), or null when its camera can be derived.
 */
export function noPoseReason(exif: ExifData | null | undefined, state: PhotoEditState | undefined, settings: CameraSettings): string | null {
  if (exif && calibrationInUse(exif, state, settings, true) && photoCamera(exif, state, settings, true)) return null;
  if (!exif) return positioningFailureText({ reason: "no-gps", message: "" }, true);
  const check = checkPositioning(exif, { sensorScale: settings.sensorScale });
  return check.ok ? null : positioningFailureText(check, true);
}

/**
 * A pin's mark over the project's edits, which are keyed by full path: the
 * mark lists photos by file name, so a moved folder keeps its marks.
 */
export function pinMarkOf(
  id: string,
  place: ProjectPlace | undefined,
  starred: boolean,
  edits: Readonly<Record<string, PhotoEditState>>,
): string {
  const byName: Record<string, PhotoEditState> = {};
  for (const [path, state] of Object.entries(edits)) byName[fileName(path)] = state;
  return pinMark(id, place, starred, byName);
}

export function startAutoPoi(ctx: AppContext): () => void {
  if (!useModes.getState().flightData) return () => {};
  const settings = createAutoPoiSettings(ctx.storage);
  const startedAt = new Date();
  const cameraSettings = () => positioningFlows().settings;
  const units = () => usePlacesUi.getState().prefs.units;
  const distanceText = (m: number) => formatDistance(m, units());
  const signalPorts = {
    base: ctx.webApi.base,
    fetch: (...a: Parameters<typeof fetch>) => fetch(...a),
    token: () => ctx.webApi.tokens.getSessionToken(),
    // The onboarding sample sends no learning signals.
    isSampleFolder: sampleFolderOpen,
  };
  const signal = (kind: SignalKind, place: ProjectPlace, via: string) => void sendLearningSignal(signalPorts, kind, place, via);
  const places = () => useProject.getState().places;
  const isStarred = (p: ProjectPlace | undefined) => !!p && useFavorites.getState().items.some((f) => f.key === placeKey(p));

  const shownPins = (path: string) => {
    const s = drawnPhoto(path)?.state;
    if (!s) return 0;
    const mode = useProject.getState().anchorStyle?.mode;
    const house = anchorShown(s.anchor, s, typeof mode === "string" ? mode : undefined) ? 1 : 0;
    return house + drawnPois(s).pois.length;
  };

  const reasonOf = (path: string) => {
    const s = editsOf(path) ?? {};
    const st = settings.store.getState();
    // A run needs the photo's pose: without it no request goes out.
    const noPose = noPoseReason(photoByPath(path)?.exif, s, cameraSettings());
    if (noPose !== null) return noPose;
    return blockingReason({
      localSession: ctx.localSession,
      hasSourceCrop: !!photoByPath(path)?.exif?.source_crop,
      hasCrop: !!s.crop,
      shownPins: shownPins(path),
      selectedOnly: st.selectedOnly,
      selectedCount: st.selected.length,
    });
  };

  const searchArea = (path: string) => {
    const exif = photoByPath(path)?.exif;
    const drone = positionOf(exif);
    const centre = autoPoiCentre(effectiveOrigin(editsOf(path)?.origin, useFolderOrigin.getState().origin), drone);
    if (!centre) return null;
    const folderDrones = usePhotos
      .getState()
      .photos.map((p) => positionOf(p.exif))
      .filter((d): d is NonNullable<typeof d> => d !== null);
    const reach = searchReachM(centre, drone, folderDrones);
    const st = settings.store.getState();
    const tiers = usePlacesUi.getState().prefs.searchRadius ?? {};
    const reachM: Record<string, number> = {};
    for (const c of autoPoiRequestCategories(st.selectedOnly, st.selected)) reachM[c] = categoryReachM(c, own(tiers, c), reach);
    return { centre, drone, reachM };
  };

  const starred = (): AutoPoiCandidate[] =>
    starredCandidates(
      places()
        .filter((p) => p.fromProfile)
        .map((p) => ({ ...p, key: placeKey(p) })),
      useFavorites.getState().items.map((f) => ({ ...f })),
    );

  async function project(path: string, cs: readonly AutoPoiCandidate[]): Promise<AutoPoiCandidate[]> {
    const exif = photoByPath(path)?.exif;
    const state = editsOf(path);
    const calibration = exif ? calibrationInUse(exif, state, cameraSettings(), true) : null;
    if (!exif || !calibration) throw new Error("the photo has no pose");
    const pois = cs.map((c) => ({ id: c.id, name: c.name ?? "", lat: c.lat, lon: c.lon }));
    const request = projectionRequest(exif, pois, { ...state, calibration }, cameraSettings(), consoleLogger);
    const answer: unknown = await ctx.commands.projectPoisToImage(request as unknown as NativeRecord);
    const byId = new Map((Array.isArray(answer) ? (answer as ProjectedPoi[]) : []).map((p) => [p.id, p]));
    return cs.map((c) => {
      const p = byId.get(c.id);
      return p ? { ...c, u: p.x, v: p.y, visible: !!p.visible, distanceM: p.distance } : { ...c, visible: false };
    });
  }

  function choiceContext(path: string) {
    const exif = photoByPath(path)?.exif;
    const state = editsOf(path) ?? {};
    const cam = exif ? photoCamera(exif, state, cameraSettings(), true) : null;
    const scene = arrangeSceneOf(path);
    if (!cam || !scene) throw new Error("the photo has no camera");
    // The pin as drawn: in flight-data mode it may come from the address alone.
    const anchor = scene.state.anchor;
    const mode = scene.anchorStyle.mode;
    const options: PinChoiceOptions = choiceOptionsFor(scene, {
      horizonV: cameraHorizon(cam),
      housePin: anchor && anchorShown(anchor, scene.state, mode) ? { u: anchor.pixelX, v: anchor.pixelY } : null,
      distanceText: (c) =>
        labelTextOf(path, { id: c.id, name: c.name ?? "", x: c.u ?? 0, y: c.v ?? 0, visible: true, distance: c.distanceM ?? 0, bearing: 0 }),
      travelTimesShown: !ctx.localSession && travelModeOf(usePlacesUi.getState().prefs) !== null,
    });
    return { options, taken: takenKeys(state, places(), placeKey), removed: removedPlaceKeys() };
  }

  const markOf = (id: string, edits: Readonly<Record<string, PhotoEditState>>, list: readonly ProjectPlace[]) => {
    const place = list.find((p) => p.id === id);
    return pinMarkOf(id, place, isStarred(place), edits);
  };

  function finish(
    path: string,
    r: { choice: { pins: Parameters<typeof applyPins>[0] } | null; line: string; rule: boolean; maxDistanceM: number; searchNote: string | null },
  ) {
    const before = editsOf(path) ?? {};
    const applied = applyPins(r.choice?.pins ?? [], places(), before, placeKey);
    useProject.setState((p) => {
      const s = p.edits[path] ?? {};
      const enabled = [...(s.enabledPoiIds ?? [])];
      let poiOffsets = s.poiOffsets;
      let autoLabelOffsets = s.autoLabelOffsets;
      for (const id of applied.pinIds) if (!enabled.includes(id)) enabled.push(id);
      for (const [id, o] of Object.entries(applied.offsets)) {
        poiOffsets = withOffset(poiOffsets, id, o);
        autoLabelOffsets = withOffset(autoLabelOffsets, id, o);
      }
      const next: PhotoEditState = { ...s, enabledPoiIds: enabled, poiOffsets, autoLabelOffsets };
      delete next.autoPoiRunOutdated;
      return { places: [...p.places, ...applied.created], edits: { ...p.edits, [path]: next } };
    });
    const { edits, places: list } = useProject.getState();
    const marks: Record<string, string> = {};
    for (const id of applied.pinIds) marks[id] = markOf(id, edits, list);
    const record = runRecord({
      at: new Date().toISOString(),
      line: r.line,
      rule: r.rule,
      maxDistanceM: r.maxDistanceM,
      applied,
      marks,
      searchNote: r.searchNote,
    });
    updateEdits(path, (s) => ({ ...s, autoPoiRun: record }));
    if (applied.pinIds.length === 0) return;
    void positioningFlows().project(path);
    for (const id of applied.pinIds) {
      const place = list.find((p) => p.id === id);
      if (place) signal("add", place, "auto");
    }
  }

  const dropRun = (path: string) =>
    updateEdits(path, (s) => {
      const next = { ...s };
      delete next.autoPoiRun;
      delete next.autoPoiRunOutdated;
      return next;
    });

  const flow = createAutoPoiFlow({
    folderGeneration: () => usePhotos.getState().folderLoad,
    settings: () => settings.store.getState(),
    blockingReason: reasonOf,
    searchArea: (path) => {
      const a = searchArea(path);
      return a && { centre: { lat: a.centre.lat, lon: a.centre.lon }, reachM: a.reachM };
    },
    search: (centre, body) => nearbySearch(ctx.webApi.client(), "auto_poi", centre, body),
    starred,
    project,
    choiceContext,
    finish,
    dropRun,
    distanceText,
    log: (...a) => console.warn(...a),
  });

  const world = (path: string): UndoWorld => {
    const { edits, places: list } = useProject.getState();
    return {
      inProject: new Set(list.map((p) => p.id)),
      onPhoto: new Set(edits[path]?.enabledPoiIds ?? []),
      markOf: (id) => markOf(id, edits, list),
      shownElsewhere: (id) => Object.entries(edits).some(([p, s]) => p !== path && !!s.enabledPoiIds?.includes(id)),
    };
  };
  const runOf = (path: string): AutoPoiRun | null => editsOf(path)?.autoPoiRun ?? null;

  function undo(path: string) {
    const sentence = undoRun(path, {
      runOf,
      world,
      removePlaces: (ids) => placeOperations().removePlaces(ids, "undo", false, path),
      hidePins: (p, steps) => {
        const gone = new Set(steps.map((s) => s.id));
        updateEdits(p, (s) => {
          let poiOffsets = s.poiOffsets;
          let autoLabelOffsets = s.autoLabelOffsets;
          for (const step of steps) {
            poiOffsets = withOffset(poiOffsets, step.id, step.labelOffset);
            autoLabelOffsets = withOffset(autoLabelOffsets, step.id, step.autoLabelOffset);
          }
          return { ...s, enabledPoiIds: (s.enabledPoiIds ?? []).filter((id) => !gone.has(id)), poiOffsets, autoLabelOffsets };
        });
        for (const step of steps) {
          const place = places().find((q) => q.id === step.id);
          if (place) signal("hide", place, "undo");
        }
      },
      deleteRun: dropRun,
      runsByPhoto: () => Object.fromEntries(Object.entries(useProject.getState().edits).map(([p, s]) => [p, s.autoPoiRun])),
      updateRun: (file, run) => {
        updateEdits(file, (s) => ({ ...s, autoPoiRun: run }));
        void sidecarPersistence()?.updateAutoPoiRun(run);
      },
    });
    if (sentence === null) return;
    flow.undone(path, sentence);
    void positioningFlows().project(path);
  }

  const stops = [
    installAutoPoiView({
      flow,
      settings,
      startedAt,
      blockingReason: reasonOf,
      hasSearchCentre: (path) => searchArea(path) !== null,
      shownPins,
      hasStarred: () => useFavorites.getState().items.length > 0 || places().some((p) => p.fromProfile),
      starredCut: (path) => {
        const st = usePlacesUi.getState();
        if (st.starred.path !== path) return null;
        const enabled = new Set(editsOf(path)?.enabledPoiIds ?? []);
        const onPhoto = places().filter((p) => enabled.has(p.id));
        const { cut } = starredInFrame(useFavorites.getState().items, st.starred.projected, onPhoto, st.prefs.searchRadius);
        return cut > 0 ? starredReachNote(st.prefs.units) : null;
      },
      reachNote: (path) => {
        const a = searchArea(path);
        if (!a) return null;
        return reachNote(a.reachM, settings.store.getState().maxDistanceM, droneDistanceM(a.centre, a.drone), a.centre.from, distanceText);
      },
      runPins: (path) => {
        const run = runOf(path);
        if (!run) return [];
        const s = editsOf(path);
        const enabled = new Set(s?.enabledPoiIds ?? []);
        const list = places();
        return run.pinIds.flatMap((id) => {
          const place = list.find((p) => p.id === id);
          if (!place) return [];
          const projected = s?.projectedPois?.find((p) => p.id === id);
          return [{
            id,
            name: displayName(place, pageEngine()),
            starred: isStarred(place),
            shown: enabled.has(id),
            inFrame: projected ? projected.visible : true,
          }];
        });
      },
      undoable: (path) => {
        const run = runOf(path);
        if (!run) return 0;
        const plan = planUndo(run, world(path));
        return plan.remove.length + plan.hide.length;
      },
      undo,
      toggleStar: (path, id) => {
        const place = places().find((p) => p.id === id);
        if (place) placeOperations().toggleStar(place, path);
      },
      toggleShown: (path, id) => placeOperations().togglePlaceOnPhoto(id, path),
      removeEverywhere: (path, id) => placeOperations().removePlaces([id], "bulk", true, path),
      openPoisInImage: () => setActiveTab("pois-in-image"),
      distanceText,
    }),
    registerTabBody("auto-poi", AutoPoiTab),
    // A new folder forgets every photo's run status; so does resetting a photo.
    usePhotos.subscribe((s, prev) => {
      if (s.folderLoad !== prev.folderLoad) flow.reset();
    }),
    onReset((path) => flow.forget(path)),
  ];
  return () => stops.forEach((s) => s());
}
