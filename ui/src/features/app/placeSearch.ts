// Wires POI Search into the frame: the stored category selection, the nearby
// search around the photo's centre, the results' projection into the shown
// photo through the native command, adding through the place operations, the
// folder changes, the tab body and the test probe.
import type { ProjectedPoi } from "../../domain/photoEdit";
import { isUsablePoint } from "../../domain/address";
import { categoryListText, DISCOVER_CATEGORIES, KEYS, settingsReader, writeSetting } from "../../domain/settings";
import type { NativeRecord } from "../../platform/commands";
import { useFolderOrigin } from "../../state/folderOrigin";
import { photoByPath, usePhotos } from "../../state/photos";
import { editsOf, setActiveTab } from "../../state/project";
import { consoleLogger } from "../camera";
import { effectiveOrigin } from "../origin";
import {
  discoverBody,
  discoverCentre,
  installPoiSearch,
  nearbySearch,
  PoiSearchTab,
  poiSearch,
  usePoiSearchUi,
  type NearbyResult,
} from "../place-search";
import { placeOperations } from "../places";
import { calibrationInUse, positionOf, positioningFlows, projectionRequest } from "../positioning";
import { registerTabBody } from "../tool-panel";
import type { AppContext } from "./bootstrap";

export const PROJECTION_FAILED_LOG = "[Discover in-frame] projection failed:";

const asPlace = (r: NearbyResult) => ({
  name: r.name,
  lat: r.lat,
  lon: r.lon,
  address: r.address,
  placeId: r.placeId,
  categoryId: r.categoryId,
});

export function startPlaceSearch(ctx: AppContext, flightData: boolean): () => void {
  const read = settingsReader(ctx.storage);
  const stops = [
    installPoiSearch({
      flightData,
      storedSelection: () => read.discoverCategories(),
      storeSelection: (ids) => {
        let stored: string | null = null;
        try {
          stored = ctx.storage?.getItem(KEYS.discoverCategories) ?? null;
        } catch {
          stored = null;
        }
        writeSetting(ctx.storage, KEYS.discoverCategories, categoryListText(ids, DISCOVER_CATEGORIES, stored));
      },
      centre: (path) => {
        const state = editsOf(path);
        const origin = effectiveOrigin(state?.origin, useFolderOrigin.getState().origin);
        const point = origin && origin.kind !== "drone" && isUsablePoint(origin) ? origin : null;
        return discoverCentre({
          flightData,
          origin: point,
          anchor: isUsablePoint(state?.anchor) ? state!.anchor! : null,
          drone: positionOf(photoByPath(path)?.exif),
          calibrated: !!state?.calibration,
        });
      },
      search: (centre, categories) => nearbySearch(ctx.webApi.client(), "discover", centre, discoverBody(categories)),
      folderGeneration: () => usePhotos.getState().folderLoad,
      poseKey: (path) => {
        const s = editsOf(path);
        return JSON.stringify([s?.calibration ?? null, s?.yawFineTune ?? 0, s?.pitchFineTune ?? 0]);
      },
      project: async (path, results) => {
        const exif = photoByPath(path)?.exif;
        const state = editsOf(path);
        const settings = positioningFlows().settings;
        const calibration = exif && positionOf(exif) ? calibrationInUse(exif, state, settings, flightData) : null;
        if (!exif || !calibration) return { kind: "unavailable" };
        try {
          const pois = results.map((r) => ({ id: r.placeId, name: r.name, lat: r.lat, lon: r.lon }));
          const request = projectionRequest(exif, pois, { ...state, calibration }, settings, consoleLogger);
          const answer: unknown = await ctx.commands.projectPoisToImage(request as unknown as NativeRecord);
          if (!Array.isArray(answer)) throw new Error("the projection answered no list");
          return { kind: "done", visible: new Set((answer as ProjectedPoi[]).filter((p) => p.visible).map((p) => p.id)) };
        } catch (e) {
          console.warn(PROJECTION_FAILED_LOG, e);
          return { kind: "failed" };
        }
      },
      addByHand: (r, path) => void placeOperations().addPlaceByHand(asPlace(r), path),
      addInBulk: (results, path) => void placeOperations().addPlacesInBulk(results.map(asPlace), path),
      addFromAddress: (place, path) => placeOperations().addFromAddressBox(place, path),
      calibrate: () => setActiveTab("calibrate"),
      log: (...a) => console.warn(...a),
    }),
    registerTabBody("poi-search", PoiSearchTab),
    usePhotos.subscribe((s, prev) => {
      if (s.folderLoad !== prev.folderLoad) poiSearch().folderChanged();
    }),
  ];
  if (ctx.testBuild) stops.push(installProbe());
  return () => stops.forEach((s) => s());
}

/**
 * Test builds: POI Search's state for the end-to-end checks, and when the
 * last answer's results and their projection landed (page clock, ms).
 */
function installProbe(): () => void {
  const hooks = (window as unknown as { __velmorantTest?: Record<string, unknown> }).__velmorantTest;
  if (!hooks) return () => {};
  const timing = { answeredAt: null as number | null, projectedAt: null as number | null };
  const offs = [
    poiSearch().store.subscribe((s, prev) => {
      if (s.status === "results" && prev.status !== "results") Object.assign(timing, { answeredAt: performance.now(), projectedAt: null });
    }),
    usePoiSearchUi.subscribe((s, prev) => {
      if (s.inFrame && s.inFrame !== prev.inFrame) timing.projectedAt = performance.now();
    }),
  ];
  hooks.placeSearch = Object.freeze({
    timing: () => ({ ...timing }),
    state: () => {
      const d = poiSearch().store.getState();
      const ui = usePoiSearchUi.getState();
      return JSON.parse(
        JSON.stringify({
          status: d.status,
          sort: d.sort,
          results: d.results.map((r) => r.placeId),
          selected: ui.selected,
          inFrame: ui.inFrame?.projection.kind === "done" ? [...ui.inFrame.projection.visible] : (ui.inFrame?.projection.kind ?? null),
        }),
      ) as unknown;
    },
  });
  return () => offs.forEach((o) => o());
}
