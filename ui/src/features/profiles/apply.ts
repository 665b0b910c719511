// Applying a profile to the open folder: its styles at once, its notices in
// one toast, its places merged after the user's choice, and the folder's
// profile settings written per ticket. One application runs at a time; one
// asked for meanwhile (or while the folder is still being read) waits, and a
// newer one replaces it.
import type { PhotoEditState, ProjectedPoi } from "../../domain/photoEdit";
import { isRecord } from "../../domain/settings";
import type { Favorite } from "../../state/favorites";
import type { ProjectPlace } from "../../state/project";
import { listingWarning } from "../sidecars";
import {
  BOUNDARIES_NOTICE,
  CATEGORIES_NOTICE,
  COLOUR_NOTICE,
  INVALID_NOTICE,
  OUTPUT_FOLDER_NOTICE,
  PRESET_MISSING_NOTICE,
  profileLabelStyle,
  starredMissingNotice,
  unknownCategories,
} from "./applyStyle";
import { readProfileOptions, type ProfileBoundaryStyle, type ProfileDistance, type ProfileTextStyle } from "./checks";
import { createTicketedPatches, type FolderPatch, type TravelMode } from "./folderPatch";
import { mergedPhotoState, planMerge, profilePlacesOf, switchedOn, type MergeChoice } from "./merge";
import type { Profile } from "./profileRecord";

export interface FolderNow {
  folder: string | null;
  /** Raised by every folder opening. */
  gen: number;
  /** The photos and saved edits are not all read yet. */
  reading: boolean;
  sample: boolean;
}

export interface ApplyPorts {
  now(): number;
  random(): number;
  warn(...a: unknown[]): void;
  /** A warning toast (appended to a sticky one on screen). */
  toast(text: string, sticky?: boolean): void;
  folder(): FolderNow;
  onFolderChange(fn: () => void): () => void;
  setWaiting(waiting: boolean): void;

  labelStyle(): Record<string, unknown> | null;
  setLabelStyle(style: Record<string, unknown>): void;
  setAnchorStyle(style: Record<string, unknown>): void;
  setDefaultLogo(id: string | null): void;
  setTextStyle(style: ProfileTextStyle): void;
  setBoundaryStyle(style: ProfileBoundaryStyle): void;
  shownHasBoundary(): boolean;
  anyBoundary(): boolean;

  /** Applies the preset without its destination; its destination, or null when no preset has the id. */
  applyExportPreset(id: string): { sameFolder?: boolean; outputDir?: string } | null;
  setExportDestination(patch: { sameFolder?: boolean; outputDir?: string }): void;
  pathExists(path: string): Promise<boolean>;

  favorites(): readonly Favorite[];
  knownCategories: ReadonlySet<string>;
  askMerge(name: string, count: number): Promise<MergeChoice>;
  places(): readonly ProjectPlace[];
  /** Photos with a calibration and a latitude. */
  projectable(): string[];
  project(path: string, places: readonly ProjectPlace[]): Promise<ProjectedPoi[]>;
  /** Lets the window draw a frame between batches of projections. */
  nextFrame(): Promise<void>;
  /** Metres a place of the category reaches. */
  reach(categoryId: string | undefined): number;
  flightData(): boolean;
  /** The folder's list replaced and each photo's state rewritten (in steps between frames when many photos change). */
  commitPlaces(places: ProjectPlace[], photo: (path: string, s: PhotoEditState) => PhotoEditState, paths: readonly string[]): Promise<void> | void;
  /** Lists the folder's sidecars; false when the listing failed. */
  listSidecars(folder: string): Promise<boolean>;
  replaceProfilePois(removed: readonly string[], kept: ReadonlyMap<string, ProjectPlace>): Promise<void>;
  setFolderSettings(patch: FolderPatch): Promise<void>;
  travelMode(): TravelMode;
  clearTravelTimes(): void;
  reprojectShown(): void;
}

export const folderClosedWarning = (name: string) =>
  `"${name}" closed before this profile's POIs reached its photos, so its POIs were not changed. Open "${name}" and apply the profile again.`;

const folderName = (path: string) => path.replace(/[\\/]+$/, "").split(/[\\/]/).pop() || path;
const fileName = folderName;

/** How many photos are projected at the same time. */
const PROJECT_AT_ONCE = 6;

export function createProfileApplier(ports: ApplyPorts) {
  const patches = createTicketedPatches();
  let tickets = 0;
  let running = false;
  let waiting: { profile: Profile; ticket: number } | null = null;

  const blocked = () => running || (ports.folder().folder !== null && ports.folder().reading);

  function drain() {
    if (!waiting || blocked()) return;
    const next = waiting;
    waiting = null;
    ports.setWaiting(false);
    void run(next.profile, next.ticket);
  }
  const stopWatch = ports.onFolderChange(drain);

  async function run(p: Profile, ticket: number) {
    running = true;
    try {
      await applyNow(p, ticket);
    } catch (e) {
      ports.warn("[Apply] Applying the profile failed:", e);
    } finally {
      running = false;
      drain();
    }
  }

  function apply(p: Profile): Promise<void> | void {
    const ticket = ++tickets;
    if (blocked()) {
      waiting = { profile: p, ticket };
      ports.setWaiting(true);
      return;
    }
    return run(p, ticket);
  }

  async function writePatch(ticket: number, patch: FolderPatch) {
    const take = patches.take(ticket, patch);
    if (Object.keys(take).length === 0) return;
    const before = ports.travelMode();
    const written = ports.setFolderSettings(take);
    if (ports.travelMode() !== before) ports.clearTravelTimes();
    await written;
  }

  async function applyNow(p: Profile, ticket: number) {
    const notices: string[] = [];
    const { options, invalid } = readProfileOptions(p);

    const label = profileLabelStyle(p, ports.labelStyle());
    if (label.repaired) notices.push(COLOUR_NOTICE);
    ports.setLabelStyle(label.style);
    if (isRecord(p.anchorStyle)) ports.setAnchorStyle({ ...p.anchorStyle });
    if ("logoId" in p && p.logoId !== undefined) ports.setDefaultLogo(typeof p.logoId === "string" ? p.logoId : null);
    if (options.boundaryTextStyle) ports.setTextStyle(options.boundaryTextStyle);

    const patch: FolderPatch = {};
    if (options.boundaryStyle) {
      if (!ports.shownHasBoundary()) ports.setBoundaryStyle(options.boundaryStyle);
      if (ports.anyBoundary()) notices.push(BOUNDARIES_NOTICE);
      patch.nextBoundaryStyle = options.boundaryStyle;
    }
    if (options.distance) patch.profileDistance = { profileName: p.name, ...options.distance };

    if (options.exportPresetId !== undefined) {
      const dest = ports.applyExportPreset(options.exportPresetId);
      if (!dest) notices.push(PRESET_MISSING_NOTICE);
      else {
        if (dest.sameFolder === true) ports.setExportDestination({ sameFolder: true });
        if (dest.outputDir) {
          const here = await ports.pathExists(dest.outputDir).catch(() => false);
          if (here) ports.setExportDestination(dest.sameFolder === false ? { outputDir: dest.outputDir, sameFolder: false } : { outputDir: dest.outputDir });
          else notices.push(OUTPUT_FOLDER_NOTICE);
        } else if (dest.sameFolder === false) notices.push(OUTPUT_FOLDER_NOTICE);
      }
    }

    if (invalid.length > 0) notices.push(INVALID_NOTICE);
    if (unknownCategories([options.searchCategories, options.autoPoiCategories], ports.knownCategories).length > 0)
      notices.push(CATEGORIES_NOTICE);
    const favoriteKeys = Array.isArray(p.favoritePoiIds) ? p.favoritePoiIds.filter((k): k is string => typeof k === "string") : [];
    const incoming = profilePlacesOf(favoriteKeys, options.pois, ports.favorites());
    if (incoming.missing > 0) notices.push(starredMissingNotice(incoming.missing));
    if (notices.length > 0) ports.toast(notices.join(" "));

    const at = ports.folder();
    if (at.folder === null || incoming.places.length === 0) return writePatch(ticket, patch);
    let choice: MergeChoice = "add";
    if (ports.places().length > 0) {
      choice = await ports.askMerge(p.name, ports.places().length);
      // The folder's settings belong to the folder the choice was asked for.
      if (choice === "keep" && ports.folder().gen !== at.gen) return;
    }
    if (choice !== "keep") {
      const merged = await mergePlaces(at, incoming.places, choice);
      if (!merged) return;
    }
    await writePatch(ticket, patch);
    if (choice !== "keep" && ports.flightData()) ports.reprojectShown();
  }

  /** Answers false when the folder closed or could not be listed (nothing changed then). */
  async function mergePlaces(at: FolderNow, incoming: Parameters<typeof planMerge>[1], choice: "replace" | "add"): Promise<boolean> {
    const folder = at.folder as string;
    const closed = () => ports.folder().gen !== at.gen || ports.folder().folder !== folder;
    const closedWarning = () => {
      ports.toast(folderClosedWarning(folderName(folder)));
      return false;
    };
    if (closed()) return closedWarning();
    const plan = planMerge(ports.places(), incoming, choice, ports.now(), ports.random);
    const touchesOthers = plan.removed.length > 0 || plan.kept.size > 0;
    if (touchesOthers && !at.sample) {
      const listed = await ports.listSidecars(folder).catch(() => false);
      if (closed()) return closedWarning();
      if (!listed) {
        ports.toast(listingWarning(folderName(folder)), true);
        return false;
      }
    }

    const candidates = new Set([...plan.added, ...plan.kept.keys()]);
    const byId = new Map(plan.places.map((p) => [p.id, p]));
    const projections = new Map<string, ProjectedPoi[]>();
    const on = new Map<string, string[]>();
    const todo = ports.projectable();
    for (let i = 0; i < todo.length && !closed(); i += PROJECT_AT_ONCE) {
      if (i > 0) await ports.nextFrame();
      await Promise.all(
        todo.slice(i, i + PROJECT_AT_ONCE).map(async (path) => {
          try {
            const projected = await ports.project(path, plan.places);
            projections.set(path, projected);
            on.set(path, switchedOn(projected, candidates, byId, ports.reach));
          } catch (e) {
            ports.warn(`[Apply] projection failed for ${fileName(path)}:`, e);
          }
        }),
      );
    }
    if (closed()) return closedWarning();

    const removed = new Set(plan.removed);
    const listIds = new Set(plan.places.map((p) => p.id));
    const flightData = ports.flightData();
    await ports.commitPlaces(
      plan.places,
      (path, s) => mergedPhotoState(s, removed, on.get(path) ?? [], projections.get(path), listIds, flightData),
      [...projections.keys()],
    );
    if (touchesOthers) {
      ports.replaceProfilePois(plan.removed, plan.kept).catch((e: unknown) => ports.warn("[Apply] Replacing the profile's POIs failed:", e));
    }
    return true;
  }

  /** Sets or clears the folder's profile distance by hand; later than any application asked so far. */
  function setFolderDistance(d: (ProfileDistance & { profileName?: string }) | null) {
    patches.touch("profileDistance", ++tickets);
    const value = d === null ? null : { profileName: d.profileName ?? "", ...d };
    const before = ports.travelMode();
    const written = ports.setFolderSettings({ profileDistance: value as FolderPatch["profileDistance"] });
    if (ports.travelMode() !== before) ports.clearTravelTimes();
    return written;
  }

  return {
    apply,
    setFolderDistance,
    /** For the tab: a profile waits. */
    isWaiting: () => waiting !== null,
    stop: stopWatch,
  };
}

export type ProfileApplier = ReturnType<typeof createProfileApplier>;
