// Background changes to the folder's documents: POIs removed, replaced, renamed or made the user's, Auto POI runs, folder settings.
import { fileName } from "../../../domain/photoOrder";
import type { AutoPoiRun } from "../../../domain/photoEdit";
import type { ProjectPlace } from "../../../state/project";
import { hasOwn, isRecord, parseJson, parseSidecar, put, writeJson, type BoundaryStyle, type DistanceSettings, type SidecarEdit } from "../document";
import { oneMsLater, stripBom } from "./contentRules";
import type { EngineContext, Patch } from "./context";
import type { FolderQueues } from "./folderQueues";
import { poiFieldsDiffer, removePoiFromEdit, withoutPois } from "./poiRemoval";
import { applySidecarEdit, type ReadModifyWrite } from "./readModifyWrite";
import type { SaveFailures } from "./saveFailures";
import { listingWarning } from "./texts";
import { PENDING_POLLS, POLL_MS } from "./timing";

export function createBackgroundPatches(
  ctx: EngineContext,
  parts: Pick<ReadModifyWrite, "patchWhenReadable"> & Pick<FolderQueues, "enqueueForFolder"> & Pick<SaveFailures, "saveFailed">,
) {
  const { ports, store, session, notices, lastText, pending, removedPois, writeErrors, st, gen, sleep, folderName, sidecarName } = ctx;
  const { patchWhenReadable, enqueueForFolder, saveFailed } = parts;

  function refersTo(p: string, ids: readonly string[]): boolean {
    const text = lastText.get(p);
    if (text !== undefined && ids.some((id) => text.includes(JSON.stringify(id)))) return true;
    const s = session.photoState(p);
    if (!s) return false;
    return withoutPois(s, new Set(ids)) !== s;
  }

  /**
   * One background change for the folder's documents: the listed photos and
   * those known to hold the ids, each patched when readable.
   */
  function backgroundPatch(job: {
    ids: readonly string[];
    change: (edit: SidecarEdit) => boolean;
    failure: string;
    unreadableLine?: string;
    listingFailure?: string;
    skipShown?: boolean;
  }): Promise<void> {
    const folder = st().folder;
    if (folder === null) return Promise.resolve();
    const g = gen();
    const patchFor =
      (name: string): Patch =>
      (text) => {
        if (text === null || !job.ids.some((id) => text.includes(JSON.stringify(id)))) return null;
        const parsed = parseSidecar(text);
        if (!parsed.ok) {
          if (job.unreadableLine) {
            ports.log(job.unreadableLine.replace("{file name}", name));
            return null;
          }
          throw new Error(`unreadable sidecar (${parsed.error}): ${parsed.detail}`);
        }
        if (!job.change(parsed.doc.edit)) return null;
        return applySidecarEdit(text, job.change, {
          fileName: name,
          appVersion: session.appVersion(),
          now: oneMsLater(parsed.doc.meta.updatedAt),
        });
      };
    return enqueueForFolder(folder, async () => {
      let listed: string[] = [];
      if (!session.isSample(folder)) {
        try {
          listed = await store.scan(folder);
        } catch (e) {
          ports.log(job.listingFailure ?? "[Sidecar] Listing the folder's sidecars failed:", e);
          notices.notify(listingWarning(folderName(folder)), { sticky: true });
        }
      }
      const known = session.photoPaths().filter((p) => refersTo(p, job.ids));
      const shown = session.shown();
      const targets = [...new Set([...listed, ...known])].filter((p) => !(job.skipShown && p === shown));
      for (const p of targets) {
        const name = fileName(p);
        try {
          const written = await patchWhenReadable(p, patchFor(name), g);
          if (written !== null && gen() === g) lastText.set(p, written);
        } catch (e) {
          ports.log(job.failure.replace("{file name}", name), e);
          if (writeErrors.has(e)) saveFailed(p, e, g);
        }
      }
    });
  }

  /** The POI was removed from the folder: from every document too, and from documents read later. */
  function removePoi(id: string): Promise<void> {
    removedPois.add(id);
    const ids = new Set([id]);
    return backgroundPatch({
      ids: [id],
      change: (edit) => removePoiFromEdit(edit, ids),
      failure: "[Sidecar] Removing a POI from {file name} failed:",
      unreadableLine: "[Sidecar] {file name} names the removed POI but could not be read; left as it is.",
    });
  }

  /** A profile's Replace: its old POIs removed, the kept ones given their new names and categories. */
  function replaceProfilePois(removed: readonly string[], updated: ReadonlyMap<string, ProjectPlace>): Promise<void> {
    for (const id of removed) removedPois.add(id);
    const gone = new Set(removed);
    return backgroundPatch({
      ids: [...removed, ...updated.keys()],
      change: (edit) => {
        let changed = removePoiFromEdit(edit, gone);
        edit.pois = edit.pois.map((p) => {
          const u = updated.get(p.id);
          if (!u) return p;
          const next: ProjectPlace = { ...p, name: u.name, address: u.address };
          if (u.customName === undefined) delete next.customName;
          else next.customName = u.customName;
          if (u.categoryId === undefined) delete next.categoryId;
          else next.categoryId = u.categoryId;
          if (poiFieldsDiffer(p, next)) changed = true;
          return next;
        });
        return changed;
      },
      failure: "[Sidecar] Replacing a profile's POIs in {file name} failed:",
      listingFailure: "[Sidecar] Listing the folder's sidecars for a profile's Replace failed:",
    });
  }

  function makePoiUsers(id: string): Promise<void> {
    return backgroundPatch({
      ids: [id],
      change: (edit) => {
        let changed = false;
        edit.pois = edit.pois.map((p) => {
          if (p.id !== id || !hasOwn(p, "fromProfile")) return p;
          changed = true;
          const { fromProfile: _f, ...rest } = p;
          return rest as ProjectPlace;
        });
        return changed;
      },
      failure: "[Sidecar] Making a POI the user's in {file name} failed:",
    });
  }

  function renamePoi(id: string, customName: string | undefined): Promise<void> {
    return backgroundPatch({
      ids: [id],
      change: (edit) => {
        let changed = false;
        edit.pois = edit.pois.map((p) => {
          if (p.id !== id || p.customName === customName) return p;
          changed = true;
          const next = { ...p };
          if (customName === undefined) delete next.customName;
          else next.customName = customName;
          return next;
        });
        return changed;
      },
      failure: "[Sidecar] Renaming a POI in {file name} failed:",
    });
  }

  /** The run recorded at `run.at` replaced by its updated form in every other photo's document. */
  function updateAutoPoiRun(run: AutoPoiRun): Promise<void> {
    return backgroundPatch({
      ids: [run.at],
      change: (edit) => {
        if (!edit.autoPoiRun || edit.autoPoiRun.at !== run.at) return false;
        if (JSON.stringify(edit.autoPoiRun) === JSON.stringify(run)) return false;
        edit.autoPoiRun = run;
        return true;
      },
      failure: "[Sidecar] Updating the Auto POI run in {file name} failed:",
      skipShown: true,
    });
  }

  function setFolderSettings(values: { profileDistance?: DistanceSettings | null; nextBoundaryStyle?: BoundaryStyle | null }) {
    if (values.profileDistance !== undefined) ctx.distance = { known: true, value: values.profileDistance };
    if (values.nextBoundaryStyle !== undefined) ctx.nextBoundary = { known: true, value: values.nextBoundaryStyle };
    const folder = st().folder;
    if (folder === null || session.isSample(folder)) return Promise.resolve();
    const g = gen();
    const keys = (["profileDistance", "nextBoundaryStyle"] as const).filter((k) => values[k] !== undefined);
    const patch: Patch = (text) => {
      if (text === null) return null;
      const json = parseJson(stripBom(text));
      if (json.ok && isRecord(json.value) && isRecord(json.value.meta)) {
        const meta = json.value.meta;
        if (keys.every((k) => writeJson(values[k]) === writeJson(hasOwn(meta, k) ? meta[k] : undefined))) return null;
      }
      const parsed = parseSidecar(text);
      if (!parsed.ok) throw new Error(`unreadable sidecar (${parsed.error}): ${parsed.detail}`);
      if (!json.ok || !isRecord(json.value) || !isRecord(json.value.meta)) throw new Error("unreadable sidecar: meta is not an object");
      for (const k of keys) put(json.value.meta, k, values[k]);
      return writeJson(json.value, { indent: "  " }) ?? null;
    };
    return enqueueForFolder(folder, async () => {
      for (let i = 0; i < PENDING_POLLS && pending.size > 0; i++) await sleep(POLL_MS);
      let targets: string[];
      try {
        targets = await store.scan(folder);
      } catch (e) {
        ports.log("[Sidecar] Listing the folder's sidecars for its profile settings failed:", e);
        notices.notify(listingWarning(folderName(folder)), { sticky: true });
        targets = [...lastText.keys()];
      }
      for (const p of targets) {
        try {
          const written = await patchWhenReadable(p, patch, g);
          if (written !== null && gen() === g) lastText.set(p, written);
        } catch (e) {
          ports.log(`[Sidecar] The folder's profile settings not written to ${sidecarName(p)}:`, e);
          if (writeErrors.has(e)) saveFailed(p, e, g);
        }
      }
    });
  }

  return { removePoi, replaceProfilePois, makePoiUsers, renamePoi, updateAutoPoiRun, setFolderSettings };
}
