// Wires profiles into the frame: the stored list, the Profile tab (presets
// above the label and marker style editors) with its dialogs, applying a
// profile over the project stores, the sidecar persistence and the export
// settings, the folder's profile-distance note in Settings, and the test probe.
import { useReducer } from "react";
import { readPreferences } from "../../api/preferences";
import { PLACE_CATEGORIES } from "../../domain/categories";
import { reachOf, starredReachNote } from "../places";
import { refreshDistancePrefs } from "./places";
import { useTravelTimes } from "../../state/travelTimes";
import type { PhotoEditState } from "../../domain/photoEdit";
import { KEYS, settingsReader, writeSetting } from "../../domain/settings";
import { ANCHOR_STYLE_DEFAULTS, LABEL_STYLE_DEFAULTS } from "../../domain/styles";
import type { NativeRecord } from "../../platform/commands";
import { confirm as shellConfirm } from "../../shell";
import { useBoundaryStyle } from "../../state/boundaryStyle";
import { setFavorites, useFavorites, type Favorite } from "../../state/favorites";
import { useLogoLibrary } from "../../state/libraries";
import { useModes } from "../../state/modes";
import { photoByPath, usePhotos } from "../../state/photos";
import { useProject, type ProjectPlace } from "../../state/project";
import { isRestoring, listingFailed, LISTING_FAILED_TEXT, READING_FOLDER_TEXT, useSidecarFolder } from "../../state/sidecarFolder";
import { showToast } from "../../state/toasts";
import { consoleLogger, readCameraSettings } from "../camera";
import { LabelStyleEditor, MarkerStyleEditor, newTextStyle } from "../canvas-tools";
import { allPresets, applyPresetById, useExport } from "../export";
import { libraryOps } from "../library";
import { calibrationInUse, poiRefOf, positionOf, positioningFlows, projectedOf, projectionRequest } from "../positioning";
import { fullLabelStyle, labelFont } from "../preview";
import {
  BUILT_IN_PROFILES,
  capturePlaces,
  createProfileApplier,
  currentBoundaryStyle,
  deleteQuestion,
  effectiveDistance,
  loadProfiles,
  placeKey,
  ProfilePresets,
  setProfileSession,
  starredRows,
  storeProfiles,
  travelModeOf,
  useProfiles,
  type ProfileApplier,
  type Profile,
  type ProfileDistance,
} from "../profiles";
import { isDistanceSettings, isUnread } from "../sidecars";
import { registerTabBody } from "../tool-panel";
import type { AppContext } from "./bootstrap";
import { seams } from "./seams";
import { sidecarPersistence } from "./sidecars";
import { pagePacer, windowNextFrame } from "../../services/framePacer";

export function ProfileTabBody() {
  return (
    <div className="profile-tab ct-tab" data-testid="profile-tab">
      <ProfilePresets />
      <LabelStyleEditor />
      <MarkerStyleEditor framed />
    </div>
  );
}

let applier: ProfileApplier | null = null;

/** Photos whose state a merge changes per animation frame. */
const PHOTOS_PER_FRAME = 8;

/** The folder's profile distance as the sidecars hold it (null when none or unreadable). */
function folderDistance(): (ProfileDistance & { profileName: string }) | null {
  const d = sidecarPersistence()?.folderValues().distance;
  if (!d?.known || !d.value || !isDistanceSettings(d.value)) return null;
  return d.value as ProfileDistance & { profileName: string };
}

/** Settings' note under the distance settings when the folder follows a profile's. */
function ProfileDistanceNote() {
  // The folder's values live in the sidecar engine; a reset here draws the note again.
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const d = sidecarPersistence()?.folderValues().distance;
  if (!d?.known || !d.value) return null;
  if (isUnread(d.value, "profileName"))
    return (
      <p className="muted" data-testid="profile-distance-note">
        This folder's distance settings come from a newer version of Velmorant; the account's settings are used here.
      </p>
    );
  const name = isDistanceSettings(d.value) ? d.value.profileName : "";
  return (
    <p className="muted" data-testid="profile-distance-note">
      This folder uses the profile's distance settings ({name}).{" "}
      <button
        type="button"
        className="link-button"
        data-testid="profile-distance-reset"
        onClick={() => {
          void applier?.setFolderDistance(null);
          redraw();
        }}
      >
        Reset to account default.
      </button>
    </p>
  );
}

export function startProfileTab(ctx: AppContext): () => void {
  loadProfiles(ctx.storage);
  const camera = readCameraSettings(settingsReader(ctx.storage), consoleLogger);
  const project = () => useProject.getState();
  const prefs = () => readPreferences(ctx.webApi.preferences.shown);
  const accountDistance = (): ProfileDistance => {
    const p = prefs();
    return { distanceMeasure: p.distanceMeasure, distanceDisplay: p.distanceDisplay, metricKm: p.metricKm };
  };
  const isSample = (folder: string) => seams.folder.isSample?.(folder) ?? false;
  const folderNow = () => {
    const s = useSidecarFolder.getState();
    const p = project();
    const folder = p.folder;
    return {
      folder,
      gen: s.gen,
      reading: folder !== null && (!p.ready || isRestoring(s) || s.scanPending),
      sample: folder !== null && isSample(folder),
    };
  };
  const shownBoundary = () => {
    const shown = project().shown;
    return shown ? (project().edits[shown]?.blockMarker ?? null) : null;
  };
  const stateOf = (path: string) => project().edits[path];
  const projectInto = async (path: string, places: readonly ProjectPlace[]) => {
    const exif = photoByPath(path)?.exif;
    const state = stateOf(path);
    const calibration = exif ? calibrationInUse(exif, state, camera, useModes.getState().flightData) : null;
    if (!exif || !calibration) return [];
    const request = projectionRequest(exif, places.map(poiRefOf), { ...state, calibration }, camera, consoleLogger);
    return projectedOf(await ctx.commands.projectPoisToImage(request as unknown as NativeRecord));
  };
  const reach = (categoryId: string | undefined) =>
    reachOf(categoryId, prefs().searchRadius);
  const waitingLine = () => {
    const s = useSidecarFolder.getState();
    return listingFailed(s) ? LISTING_FAILED_TEXT : READING_FOLDER_TEXT;
  };

  const a = createProfileApplier({
    now: () => Date.now(),
    random: () => Math.random(),
    warn: (...x) => console.warn(...x),
    toast: (text, sticky) => showToast({ text, tone: "warning", sticky }),
    folder: folderNow,
    onFolderChange: (fn) => {
      const offs = [useSidecarFolder.subscribe(fn), useProject.subscribe((s, prev) => s.ready !== prev.ready && fn())];
      return () => offs.forEach((o) => o());
    },
    setWaiting: (w) => useProfiles.setState({ waitingText: w ? waitingLine() : null }),
    labelStyle: () => project().labelStyle,
    setLabelStyle: (style) => useProject.setState({ labelStyle: style }),
    setAnchorStyle: (style) => useProject.setState({ anchorStyle: style }),
    setDefaultLogo: (id) => libraryOps()?.logos.setDefaultLogoId(id),
    setTextStyle: (style) => void writeSetting(ctx.storage, KEYS.stickyTextStyle, JSON.stringify(style)),
    setBoundaryStyle: (style) => useBoundaryStyle.setState({ current: structuredClone(style) }),
    shownHasBoundary: () => (shownBoundary()?.points.length ?? 0) > 0,
    anyBoundary: () => Object.values(project().edits).some((s) => (s.blockMarker?.points.length ?? 0) > 0),
    applyExportPreset: (id) => {
      if (!applyPresetById(id)) return null;
      const preset = allPresets().find((p) => p.id === id);
      return { sameFolder: preset?.sameFolder, outputDir: preset?.outputDir };
    },
    setExportDestination: (patch) => useExport.setState((s) => ({ settings: { ...s.settings, ...patch } })),
    pathExists: (p) => ctx.commands.pathExists(p),
    favorites: () => useFavorites.getState().items,
    knownCategories: new Set(PLACE_CATEGORIES.map((c) => c.id)),
    askMerge: (name, count) =>
      new Promise((answer) => useProfiles.setState({ question: { name, count, answer } })),
    places: () => project().places,
    projectable: () =>
      usePhotos
        .getState()
        .photos.filter((p) => positionOf(p.exif) !== null && !!calibrationInUse(p.exif!, stateOf(p.path), camera, useModes.getState().flightData))
        .map((p) => p.path),
    project: (path, places) => pagePacer.run(() => projectInto(path, places)),
    nextFrame: windowNextFrame,
    reach,
    flightData: () => useModes.getState().flightData,
    commitPlaces: async (places, photo, paths) => {
      // The list changes at once; the photos follow a few at a time so that
      // hundreds of photos do not hold up the page for one long frame.
      const gen = useSidecarFolder.getState().gen;
      const todo = [...new Set([...Object.keys(project().edits), ...paths])];
      useProject.setState({ places });
      for (let i = 0; i < todo.length; i += PHOTOS_PER_FRAME) {
        if (i > 0) await windowNextFrame();
        if (useSidecarFolder.getState().gen !== gen) return;
        useProject.setState((s) => {
          const edits: Record<string, PhotoEditState> = { ...s.edits };
          let changed = false;
          for (const p of todo.slice(i, i + PHOTOS_PER_FRAME)) {
            const next = photo(p, edits[p] ?? {});
            if (next !== edits[p]) {
              edits[p] = next;
              changed = true;
            }
          }
          return changed ? { edits } : s;
        });
      }
    },
    listSidecars: async (folder) => Array.isArray(await ctx.commands.scanSidecars(folder)),
    replaceProfilePois: (removed, kept) => sidecarPersistence()?.replaceProfilePois(removed, kept) ?? Promise.resolve(),
    // Labels and travel times follow the folder's distance settings once written.
    setFolderSettings: async (patch) => {
      await sidecarPersistence()?.setFolderSettings(patch as never);
      refreshDistancePrefs();
    },
    travelMode: () => travelModeOf(effectiveDistance(folderDistance(), accountDistance())),
    clearTravelTimes: () => useTravelTimes.setState({ data: null, failed: false }),
    reprojectShown: () => {
      const shown = project().shown;
      if (shown) void positioningFlows().project(shown);
    },
  });
  applier = a;

  setProfileSession({
    apply: (p) => void a.apply(p),
    capture: () => {
      const p = project();
      const starred = new Set(useFavorites.getState().items.map((f) => f.key));
      const places = capturePlaces(p.places, p.edits, starred);
      const folderNext = sidecarPersistence()?.folderValues().nextBoundary;
      const next = folderNext?.known && folderNext.value && !isUnread(folderNext.value, "stroke") ? folderNext.value : null;
      const label = fullLabelStyle(p.labelStyle) as Record<string, unknown>;
      const anchor = { ...ANCHOR_STYLE_DEFAULTS, ...(p.anchorStyle ?? {}) };
      return {
        look: {
          labelStyle: label,
          anchorStyle: { mode: anchor.mode, showAddress: anchor.showAddress, logoSize: anchor.logoSize, logoShadow: anchor.logoShadow },
          logoId: useLogoLibrary.getState().defaultLogoId,
          textStyle: newTextStyle(null, settingsReader(ctx.storage).stickyTextStyle()),
          boundaryStyle: currentBoundaryStyle(next, shownBoundary(), useBoundaryStyle.getState().current),
          distance: effectiveDistance(folderDistance(), accountDistance()),
          exportPresetId: useExport.getState().selectedPresetId,
          pois: places.pois,
        },
        places,
      };
    },
    fontName: (id) => labelFont(id).name,
    logoName: (id) => {
      const logo = useLogoLibrary.getState().logos.find((l) => l.id === id);
      return logo && logo.name !== "" ? logo.name : null;
    },
    presetName: (id) => allPresets().find((p) => p.id === id)?.name ?? null,
    starred: async () => {
      const favorites = useFavorites.getState().items;
      const p = project();
      const enabled = new Set<string>();
      const byId = new Map(p.places.map((pl) => [pl.id, pl]));
      for (const s of Object.values(p.edits))
        for (const id of s.enabledPoiIds ?? []) {
          const pl = byId.get(id);
          if (pl) enabled.add(placeKey(pl));
        }
      // Distances of the starred places the shown photo shows.
      const distances = new Map<string, number>();
      if (p.shown && favorites.length > 0) {
        const asPlaces = favorites.map((f, i) => ({ ...f, id: `fav-${i}` }) as ProjectPlace);
        try {
          for (const x of await projectInto(p.shown, asPlaces))
            if (x.visible) distances.set(favorites[Number(x.id.slice(4))]!.key, x.distance);
        } catch (e) {
          console.warn("[Favorites in-frame] projection failed:", e);
        }
      }
      const units = prefs().units;
      return { rows: starredRows(favorites, distances, units, prefs().searchRadius), enabled, note: starredReachNote(units) };
    },
    exportProfile: (p) => void libraryOps()?.bundles.exportProfileBundle(p as never),
    confirmDelete: (p) => shellConfirm(deleteQuestion(p.name), { title: "Delete Preset", okLabel: "Delete", cancelLabel: "Cancel", kind: "warning" }),
    resetLabelStyle: () => useProject.setState({ labelStyle: { ...LABEL_STYLE_DEFAULTS } }),
    labelStyle: () => project().labelStyle,
    now: () => Date.now(),
  });
  seams.ProfileDistanceNote = ProfileDistanceNote;

  if (ctx.testBuild) {
    const hooks = (window as unknown as { __velmorantTest?: Record<string, unknown> }).__velmorantTest;
    if (hooks)
      hooks.profiles = Object.freeze({
        state: () => {
          const st = useProfiles.getState();
          return { items: st.items, list: st.list, waitingText: st.waitingText, question: st.question && { name: st.question.name, count: st.question.count } };
        },
        /** Replaces the stored list, as an import would. */
        setList: (items: Profile[]) => storeProfiles(items),
        builtIns: () => BUILT_IN_PROFILES.map((p) => p.id),
        apply: (id: string) => {
          const p = [...BUILT_IN_PROFILES, ...useProfiles.getState().items].find((x) => x.id === id);
          if (p) void a.apply(p);
          return !!p;
        },
        folderDistance: () => folderDistance(),
        /** Replaces the starred places, as starring in the POI tabs would. */
        setFavorites: (items: Favorite[]) => setFavorites(items),
        nextBoundary: () => sidecarPersistence()?.folderValues().nextBoundary ?? null,
      });
  }

  const stopTab = registerTabBody("profile", ProfileTabBody);
  return () => {
    stopTab();
    a.stop();
    if (applier === a) applier = null;
    setProfileSession(null);
    delete seams.ProfileDistanceNote;
  };
}

