// The project place list as the user edits it: adding by hand or in bulk,
// showing and hiding on a photo, renaming, starring, removing and clearing.
// The lists live in the shared project store; everything that leaves the
// page (learning signals, usage events, other photos' sidecars, the
// projection) goes through the ports.
import type { SignalKind } from "../../api/signals";
import type { AutoPoiRun, PhotoEditState } from "../../domain/photoEdit";
import { useFavorites, setFavorites, type Favorite } from "../../state/favorites";
import { useProject, type ProjectPlace } from "../../state/project";
import { withoutPois } from "../sidecars";
import { inReach, matchesPlace, newPlaceId, placeKey, type PlaceInput, type SearchRadius } from "./records";

/** The cross-file patches of the folder's sidecars this module asks for. */
export interface PlacePatches {
  makePoiUsers(id: string): Promise<void>;
  renamePoi(id: string, customName: string | undefined): Promise<void>;
  removePoi(id: string): Promise<void>;
  updateAutoPoiRun(run: AutoPoiRun): Promise<void>;
}

export interface PlacesPorts {
  now(): number;
  random(): number;
  flightData: boolean;
  /** Projects the photo's places again (only the newest answer for a photo lands). */
  project(path: string): Promise<unknown>;
  signal(kind: SignalKind, place: ProjectPlace, via: string | null): void;
  /** The "label_added" usage event. */
  labelAdded(kind: "poi" | "custom"): void;
  /** The running sidecar persistence, or null before it starts. */
  patches(): PlacePatches | null;
  /** White space folded as labels show it, without a trailing space. */
  collapse(text: string): string;
  searchRadius(): SearchRadius;
  /** Keys of places the user removed; Auto POI skips them. */
  noteRemoved(key: string): void;
}

export type AddKind = "poi" | "custom";

const project = () => useProject.getState();
const enabledOn = (path: string): ReadonlySet<string> => new Set(project().edits[path]?.enabledPoiIds ?? []);

function setEdits(fn: (edits: Record<string, PhotoEditState>) => Record<string, PhotoEditState> | null) {
  useProject.setState((p) => {
    const next = fn({ ...p.edits });
    return next ? { edits: next } : {};
  });
}

function enable(path: string, id: string) {
  setEdits((edits) => {
    const s = edits[path] ?? {};
    if (s.enabledPoiIds?.includes(id)) return null;
    edits[path] = { ...s, enabledPoiIds: [...(s.enabledPoiIds ?? []), id] };
    return edits;
  });
}

/**
 * The project place a hand-added place becomes: one of its own on the photo,
 * any on the photo, one of its own, or the first match.
 */
export function chooseExisting(
  places: readonly ProjectPlace[],
  place: { placeId?: string; lat: number; lon: number },
  enabled: ReadonlySet<string>,
): ProjectPlace | undefined {
  const m = places.filter((p) => matchesPlace(p, place));
  return (
    m.find((p) => !p.fromProfile && enabled.has(p.id)) ??
    m.find((p) => enabled.has(p.id)) ??
    m.find((p) => !p.fromProfile) ??
    m[0]
  );
}

function newPlace(ports: PlacesPorts, place: PlaceInput): ProjectPlace {
  const p: ProjectPlace = {
    id: newPlaceId(ports.now(), ports.random),
    name: place.name,
    lat: place.lat,
    lon: place.lon,
    address: place.address ?? "",
  };
  if (place.customName) p.customName = place.customName;
  if (place.placeId) p.placeId = place.placeId;
  if (place.categoryId) p.categoryId = place.categoryId;
  return p;
}

export function createPlaceOperations(ports: PlacesPorts) {
  const added = (p: ProjectPlace, kind: AddKind, via: "manual" | "bulk") => {
    ports.labelAdded(kind);
    ports.signal("add", p, via);
  };

  /** Answers the project place now enabled on the photo. */
  function addPlaceByHand(place: PlaceInput, path: string, kind: AddKind = "poi"): ProjectPlace {
    const existing = chooseExisting(project().places, place, enabledOn(path));
    let result: ProjectPlace;
    if (existing) {
      result = existing;
      const wasProfile = existing.fromProfile === true;
      if (wasProfile) {
        const { fromProfile: _f, ...own } = existing;
        result = own as ProjectPlace;
        useProject.setState((p) => ({ places: p.places.map((q) => (q.id === existing.id ? result : q)) }));
        void ports.patches()?.makePoiUsers(existing.id);
      }
      const enabledNow = !enabledOn(path).has(existing.id);
      if (enabledNow) enable(path, existing.id);
      if (enabledNow || wasProfile) added(result, kind, "manual");
    } else {
      result = newPlace(ports, place);
      useProject.setState((p) => ({ places: [...p.places, result] }));
      enable(path, result.id);
      added(result, kind, "manual");
    }
    void ports.project(path);
    return result;
  }

  /**
   * From the address box: nothing when the photo already shows one of the
   * user's own places with this provider id; the line the tab shows.
   */
  async function addFromAddressBox(place: PlaceInput & { placeId: string }, path: string): Promise<string> {
    const enabled = enabledOn(path);
    const already = project().places.find((p) => enabled.has(p.id) && !p.fromProfile && p.placeId === place.placeId);
    if (already) return `${place.name} is already on this photo.`;
    const p = addPlaceByHand(place, path);
    await ports.project(path);
    const projected = project().edits[path]?.projectedPois?.find((q) => q.id === p.id);
    return inReach(projected, p.categoryId, ports.searchRadius())
      ? `Added ${place.name}.`
      : `Added ${place.name}. Not in this frame: see POIs in image.`;
  }

  /** Places already in the project are added by hand; the others together, as a bulk add. */
  function addPlacesInBulk(places: readonly PlaceInput[], path: string): ProjectPlace[] {
    const fresh: ProjectPlace[] = [];
    const out: ProjectPlace[] = [];
    for (const place of places) {
      if (chooseExisting(project().places, place, enabledOn(path))) out.push(addPlaceByHand(place, path));
      else if (!fresh.some((p) => matchesPlace(p, place))) fresh.push(newPlace(ports, place));
    }
    if (fresh.length > 0) {
      useProject.setState((p) => ({ places: [...p.places, ...fresh] }));
      setEdits((edits) => {
        const s = edits[path] ?? {};
        edits[path] = { ...s, enabledPoiIds: [...(s.enabledPoiIds ?? []), ...fresh.map((p) => p.id)] };
        return edits;
      });
      for (const p of fresh) added(p, "poi", "bulk");
      void ports.project(path);
    }
    return [...out, ...fresh];
  }

  /** Shows or hides a place on the photo; a shown place joins the Auto POI runs that pinned it. */
  function togglePlaceOnPhoto(id: string, path: string) {
    const place = project().places.find((p) => p.id === id);
    if (!place) return;
    if (enabledOn(path).has(id)) {
      setEdits((edits) => {
        const s = edits[path] ?? {};
        edits[path] = { ...s, enabledPoiIds: (s.enabledPoiIds ?? []).filter((x) => x !== id) };
        return edits;
      });
      ports.signal("hide", place, null);
      return;
    }
    enable(path, id);
    ports.signal("add", place, "manual");
    const runs = new Map<string, AutoPoiRun>();
    setEdits((edits) => {
      let changed = false;
      for (const [p, s] of Object.entries(edits)) {
        const run = s.autoPoiRun;
        if (!run || !run.pinIds.includes(id) || run.shownIds.includes(id)) continue;
        const next = runs.get(run.at) ?? { ...run, shownIds: [...run.shownIds, id] };
        runs.set(run.at, next);
        edits[p] = { ...s, autoPoiRun: next };
        changed = true;
      }
      return changed ? edits : null;
    });
    for (const run of runs.values()) void ports.patches()?.updateAutoPoiRun(run);
  }

  /** A new custom name (white space folded; empty removes it), here, in the other sidecars and the starred place. */
  function renamePlace(id: string, text: string) {
    const place = project().places.find((p) => p.id === id);
    if (!place) return;
    const folded = ports.collapse(text);
    const customName = folded === "" ? undefined : folded;
    if (customName === place.customName) return;
    const renamed = (p: T) => {
      const next = { ...p };
      if (customName === undefined) delete next.customName;
      else next.customName = customName;
      return next;
    };
    type T = ProjectPlace | Favorite;
    useProject.setState((p) => ({ places: p.places.map((q) => (q.id === id ? (renamed(q) as ProjectPlace) : q)) }));
    void ports.patches()?.renamePoi(id, customName);
    const key = placeKey(place);
    const favs = useFavorites.getState().items;
    if (favs.some((f) => f.key === key)) setFavorites(favs.map((f) => (f.key === key ? (renamed(f) as Favorite) : f)));
  }

  /** Stars or unstars the place (stored at once); starring also shows it on the photo. */
  function toggleStar(place: ProjectPlace, path: string | null) {
    const key = placeKey(place);
    const favs = useFavorites.getState().items;
    if (favs.some((f) => f.key === key)) {
      setFavorites(favs.filter((f) => f.key !== key));
      ports.signal("unstar", place, null);
      return;
    }
    const fav: Favorite = { key, name: place.name, lat: place.lat, lon: place.lon, address: place.address, addedAt: ports.now() };
    if (place.customName) fav.customName = place.customName;
    if (place.placeId) fav.placeId = place.placeId;
    if (place.categoryId) fav.categoryId = place.categoryId;
    setFavorites([...favs, fav]);
    ports.signal("star", place, null);
    if (path !== null && project().places.some((p) => p.id === place.id)) enable(path, place.id);
  }

  /** The places leave the project, every photo and every run; each sidecar naming one is rewritten. */
  function removePlaces(ids: readonly string[], via: string, byUser: boolean, path: string | null) {
    const gone = new Set(ids);
    const removed = project().places.filter((p) => gone.has(p.id));
    if (removed.length === 0) return;
    useProject.setState((p) => {
      const edits: Record<string, PhotoEditState> = {};
      for (const [k, s] of Object.entries(p.edits)) edits[k] = withoutPois(s, gone);
      return { places: p.places.filter((q) => !gone.has(q.id)), edits };
    });
    if (path !== null) void ports.project(path);
    for (const p of removed) {
      ports.signal("remove", p, via);
      if (ports.flightData && byUser) ports.noteRemoved(placeKey(p));
      void ports.patches()?.removePoi(p.id);
    }
  }

  /** After the user's yes: every place leaves the project, and every photo's POI state is emptied. */
  function clearAllPlaces() {
    const all = project().places;
    if (all.length === 0) return;
    for (const p of all) ports.signal("remove", p, "bulk");
    useProject.setState((p) => {
      const edits: Record<string, PhotoEditState> = {};
      for (const [k, s] of Object.entries(p.edits))
        edits[k] = { ...s, projectedPois: [], enabledPoiIds: [], poiOffsets: {}, poiBaseOffsets: {} };
      return { places: [], edits };
    });
  }

  /** "Reset position": the place's label and dot offsets on this photo dropped. */
  function resetPosition(id: string, path: string) {
    setEdits((edits) => {
      const s = edits[path];
      if (!s) return null;
      const drop = (m: Record<string, { x: number; y: number }> | undefined) => {
        if (!m || !Object.hasOwn(m, id)) return m;
        const { [id]: _gone, ...rest } = m;
        return rest;
      };
      edits[path] = { ...s, poiOffsets: drop(s.poiOffsets), poiBaseOffsets: drop(s.poiBaseOffsets) };
      return edits;
    });
  }

  return {
    addPlaceByHand,
    addFromAddressBox,
    addPlacesInBulk,
    togglePlaceOnPhoto,
    renamePlace,
    toggleStar,
    removePlaces,
    clearAllPlaces,
    resetPosition,
  };
}

export type PlaceOperations = ReturnType<typeof createPlaceOperations>;

export const clearAllTitle = "Clear all POIs?";
export function clearAllText(n: number): string {
  return `This removes all ${n} ${n === 1 ? "POI" : "POIs"} from the project (manual and profile) across every image. Favorites stay starred. This can't be undone.`;
}
