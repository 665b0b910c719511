// Wires the project places into the frame: the list operations over the web
// API's learning signals, the usage events, the sidecar patches and the
// projection; the "POIs in image" tab; the custom POI click on the canvas;
// the starred places in frame; the travel times with their banner; and the
// test probe.
import { actions } from "../../actions/registry";
import { readPreferences } from "../../api/preferences";
import { sendLearningSignal } from "../../api/signals";
import { fetchTravelTimes, type TravelPlace } from "../../api/travelTimes";
import type { NativeRecord } from "../../platform/commands";
import type { ProjectedPoi } from "../../domain/photoEdit";
import { confirm as shellConfirm, message as shellMessage } from "../../shell";
import { setOtherDialog } from "../../state/dialogs";
import { useFavorites, type Favorite } from "../../state/favorites";
import { useFolderOrigin } from "../../state/folderOrigin";
import { photoByPath } from "../../state/photos";
import { editsOf, setActiveTab, useProject } from "../../state/project";
import { useConnectivity } from "../../state/stores";
import { useTravelTimes, type TravelData } from "../../state/travelTimes";
import { consoleLogger } from "../camera";
import { registerCanvasTool } from "../canvas";
import {
  TravelTimeBanner,
  PoisInImageTab,
  createPlaceOperations,
  createStarredWatch,
  createTravelLoader,
  distancePrefsOf,
  installPlacesView,
  noteRemovedPlace,
  removedPlaceKeys,
  labelDistanceText,
  placeOperations,
  requestKey,
  travelModeOf,
  usePlacesUi,
  type DistanceOrigin,
  type TravelRequest,
} from "../places";
import { calibrationInUse, positionOf, positioningFlows, projectionRequest } from "../positioning";
import { collapseLabelText, pageEngine } from "../preview";
import { registerTabBody } from "../tool-panel";
import type { AppContext } from "./bootstrap";
import { seams } from "./seams";
import { distanceFrom, distanceOrigin, travelOrigin } from "../origin";
import { useModes } from "../../state/modes";
import { sidecarPersistence } from "./sidecars";

seams.TravelTimeBanner = TravelTimeBanner;

/** The photo's distance origin: its own origin, else the folder's, else the house pin or anchor, else none. */
function originOf(path: string) {
  const state = editsOf(path);
  return distanceOrigin({
    own: state?.origin,
    folder: useFolderOrigin.getState().origin,
    anchor: state?.anchor ?? null,
    drone: positionOf(photoByPath(path)?.exif),
    flightData: useModes.getState().flightData,
  });
}

/** Whether the photo's labels have a point to measure from; without one they show no distance. */
export function hasDistanceOrigin(path: string): boolean {
  return originOf(path) !== null;
}

/**
 * Where a photo's label distances start. A point measures flat distances and
 * the drone keeps the projection's distance; with no origin at all (flight
 * data, nothing chosen and no house pin) there is no distance. Travel starts
 * at the drone only when the user chose it.
 */
function distanceOriginOf(path: string): DistanceOrigin {
  const origin = originOf(path);
  return {
    travel: travelOrigin(origin),
    straight: (place, projected) => {
      if (!origin) return null;
      if (origin.from === "drone") return projected?.distance ?? null;
      return distanceFrom(origin, place, 0);
    },
  };
}

/** Where a photo's travel times start, or null. */
export function travelOriginOf(path: string): { lat: number; lon: number } | null {
  return travelOrigin(originOf(path));
}

/**
 * A label's distance text on a photo: travel time or route metres when known,
 * else the straight distance. `travel` replaces the labels' travel data (an
 * export's own).
 */
export function labelTextOf(path: string, poi: ProjectedPoi, travel: TravelData | null = useTravelTimes.getState().data): string | null {
  const place = useProject.getState().places.find((p) => p.id === poi.id);
  const origin = distanceOriginOf(path);
  // A projected place gone from the list keeps its projected distance, still only with an origin.
  const straight = place ? origin.straight(place, poi) : hasDistanceOrigin(path) ? poi.distance : null;
  return labelDistanceText(poi.id, straight, origin.travel, travel, usePlacesUi.getState().prefs);
}

let refreshPrefs: () => void = () => {};

/** The folder's profile distance settings changed: labels and travel times follow them. */
export function refreshDistancePrefs() {
  refreshPrefs();
}

export function startPlaces(ctx: AppContext, flightData: boolean): () => void {
  const { webApi } = ctx;
  const isSample = () => {
    const folder = useProject.getState().folder;
    return folder !== null && (seams.folder.isSample?.(folder) ?? false);
  };
  const signalPorts = {
    base: webApi.base,
    fetch: (...a: Parameters<typeof fetch>) => fetch(...a),
    token: () => webApi.tokens.getSessionToken(),
    isSampleFolder: isSample,
  };
  const ops = createPlaceOperations({
    now: () => Date.now(),
    random: () => Math.random(),
    flightData,
    project: (path) => positioningFlows().project(path),
    signal: (kind, place, via) => void sendLearningSignal(signalPorts, kind, place, via),
    labelAdded: (kind) => webApi.usage.send({ name: "label_added", props: { kind, sample: isSample() } }),
    patches: () => sidecarPersistence(),
    collapse: (text) => collapseLabelText(text, false, pageEngine()),
    searchRadius: () => usePlacesUi.getState().prefs.searchRadius,
    noteRemoved: noteRemovedPlace,
  });

  // The account's distance settings, or the folder profile's (read again when
  // the account's change, when a folder's saved edits are in, and on request).
  const readPrefs = () => {
    const p = readPreferences(webApi.preferences.shown);
    const folder = sidecarPersistence()?.folderValues().distance;
    usePlacesUi.setState({ prefs: distancePrefsOf({ ...p }, folder?.known ? folder.value : null) });
  };
  refreshPrefs = readPrefs;
  readPrefs();

  const stops: Array<() => void> = [
    installPlacesView({
      ops,
      flightData,
      placeCustomPoi: (path, click) => positioningFlows().placeCustomPoi(path, click),
      alert: (text) => void shellMessage(text, { kind: "warning" }),
      confirm: (text, o) => shellConfirm(text, { ...o, kind: "warning" }),
      distanceOrigin: distanceOriginOf,
      calibrate: () => setActiveTab("calibrate"),
    }),
    webApi.preferences.subscribe(readPrefs),
    useProject.subscribe((st, prev) => {
      if (st.ready !== prev.ready || st.folder !== prev.folder) readPrefs();
    }),
    actions.register({
      id: "places.leave-custom-poi",
      label: "Stop adding a custom POI",
      keys: [{ code: "Escape" }],
      disabledReason: () => (usePlacesUi.getState().armed ? null : "Not adding a custom POI"),
      run: () => usePlacesUi.setState({ armed: false }),
    }),
    registerTabBody("pois-in-image", PoisInImageTab),
    registerCanvasTool({
      id: "custom-poi",
      active: () => usePlacesUi.getState().armed,
      cursor: "crosshair",
      onPointer: (p) => {
        if (p.kind !== "down" || !p.inside || p.event.button !== 0) return;
        usePlacesUi.setState({ armed: false });
        const path = p.path;
        void positioningFlows()
          .placeCustomPoi(path, { x: p.x, y: p.y })
          .then((r) => {
            if (useProject.getState().shown !== path) return;
            if (!r.ok) void shellMessage(r.message, { kind: "warning" });
            else usePlacesUi.setState({ pending: { path, lat: r.lat, lon: r.lon } });
          });
      },
    }),
    // The click belongs to the photo it was armed on, the waiting custom POI to its folder.
    useProject.subscribe((s, prev) => {
      if (s.shown !== prev.shown && usePlacesUi.getState().armed) usePlacesUi.setState({ armed: false });
      if (s.folder !== prev.folder) usePlacesUi.setState({ armed: false, pending: null });
    }),
    usePlacesUi.subscribe((s, prev) => {
      if ((s.pending === null) !== (prev.pending === null)) setOtherDialog("customPoi", s.pending !== null);
    }),
    watchStarred(ctx, flightData),
  ];
  if (!ctx.localSession) stops.push(watchTravelTimes(ctx));
  if (ctx.testBuild) installProbe();
  return () => {
    stops.forEach((s) => s());
    refreshPrefs = () => {};
  };
}

/** Projects the starred places into the shown photo whenever they, the photo or its pose change. */
function watchStarred(ctx: AppContext, flightData: boolean): () => void {
  const watch = createStarredWatch({
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    clearTimeout: (h) => window.clearTimeout(h as number),
    project: async (path, favorites: readonly Favorite[]) => {
      const exif = photoByPath(path)?.exif;
      const state = editsOf(path);
      const settings = positioningFlows().settings;
      const calibration = exif ? calibrationInUse(exif, state, settings, flightData) : null;
      if (!exif || !calibration) return [];
      const pois = favorites.map((f) => ({ id: f.key, name: f.customName || f.name, lat: f.lat, lon: f.lon }));
      const request = projectionRequest(exif, pois, { ...state, calibration }, settings, consoleLogger);
      const answer: unknown = await ctx.commands.projectPoisToImage(request as unknown as NativeRecord);
      return Array.isArray(answer) ? (answer as ProjectedPoi[]) : [];
    },
    log: (line, e) => console.warn(line, e),
    publish: (path, projected) => usePlacesUi.setState({ starred: { path, projected } }),
  });
  let last = "";
  const check = () => {
    const { shown, edits } = useProject.getState();
    const s = shown === null ? undefined : edits[shown];
    const favorites = useFavorites.getState().items;
    const sig = JSON.stringify([shown, s?.calibration, s?.yawFineTune, s?.pitchFineTune, favorites.map((f) => f.key)]);
    if (sig === last) return;
    last = sig;
    watch.changed(shown, favorites);
  };
  const offs = [useProject.subscribe(check), useFavorites.subscribe(check)];
  check();
  return () => {
    offs.forEach((o) => o());
    watch.dispose();
  };
}

/** The web API's travel times, as the labels' loader and the export ask them. */
export function travelFetch(ctx: AppContext) {
  const { webApi } = ctx;
  return (origin: { lat: number; lon: number }, places: readonly TravelPlace[], mode: string) =>
    fetchTravelTimes(
      { base: webApi.base, fetch: (...a) => fetch(...a), token: () => webApi.tokens.getSessionTokenWithCause() },
      origin,
      places,
      mode,
    );
}

/** Loads the shown photo's travel times whenever the mode, origin, its places or their projection change. */
function watchTravelTimes(ctx: AppContext): () => void {
  const loader = createTravelLoader({
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    clearTimeout: (h) => window.clearTimeout(h as number),
    fetch: travelFetch(ctx),
    offline: () => useConnectivity.getState().offline,
    log: (line, e) => (e === undefined ? console.warn(line) : console.warn(line, e)),
    publish: (patch) => useTravelTimes.setState(patch),
  });
  const request = (): TravelRequest => {
    const { shown, edits, places } = useProject.getState();
    const mode = travelModeOf(usePlacesUi.getState().prefs);
    if (shown === null) return { mode, origin: null, destinations: [] };
    const s = edits[shown];
    const enabled = new Set(s?.enabledPoiIds ?? []);
    const visible = new Set((s?.projectedPois ?? []).filter((p) => p.visible).map((p) => p.id));
    const destinations = places
      .filter((p) => enabled.has(p.id) && visible.has(p.id))
      .map((p) => ({ id: p.id, lat: p.lat, lon: p.lon }));
    return { mode, origin: distanceOriginOf(shown).travel, destinations };
  };
  let last: string | null | undefined;
  const check = () => {
    const r = request();
    const key = requestKey(r);
    if (key === last) return;
    last = key;
    loader.schedule(r);
  };
  const focused = () => loader.windowBack();
  const back = () => {
    if (document.visibilityState === "visible") loader.windowBack();
  };
  window.addEventListener("focus", focused);
  document.addEventListener("visibilitychange", back);
  const offs = [useProject.subscribe(check), usePlacesUi.subscribe(check), useFolderOrigin.subscribe(check)];
  check();
  return () => {
    offs.forEach((o) => o());
    window.removeEventListener("focus", focused);
    document.removeEventListener("visibilitychange", back);
    loader.dispose();
    useTravelTimes.setState({ data: null, failed: false });
  };
}

/** Test builds: the place operations the end-to-end checks drive where no view offers them yet. */
function installProbe() {
  const hooks = (window as unknown as { __velmorantTest?: Record<string, unknown> }).__velmorantTest;
  if (!hooks) return;
  const stores = hooks.stores as Record<string, unknown> | undefined;
  if (stores) Object.assign(stores, { favorites: useFavorites, travelTimes: useTravelTimes, placesUi: usePlacesUi });
  hooks.places = Object.freeze({
    addFromAddress: (place: { name: string; placeId: string; lat: number; lon: number; address?: string }) => {
      const path = useProject.getState().shown;
      return path === null ? null : placeOperations().addFromAddressBox(place, path);
    },
    addByHand: (place: { name: string; lat: number; lon: number; placeId?: string; categoryId?: string; address?: string }) => {
      const path = useProject.getState().shown;
      return path === null ? null : placeOperations().addPlaceByHand(place, path).id;
    },
    list: () => JSON.parse(JSON.stringify(useProject.getState().places)) as unknown,
    travel: () => {
      const t = useTravelTimes.getState();
      return { failed: t.failed, mode: t.data?.mode ?? null, times: t.data ? Object.fromEntries(t.data.times) : {} };
    },
    removedKeys: () => [...removedPlaceKeys()],
  });
}
