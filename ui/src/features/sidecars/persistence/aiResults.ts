// An AI edit's result kept in the photo's state when its folder is open, else written straight into its sidecar.
import { fileName } from "../../../domain/photoOrder";
import type { EditedBase, PhotoEditState } from "../../../domain/photoEdit";
import { copyRecord, hasOwn, put, removeKey } from "../document";
import type { EngineContext } from "./context";
import type { Flushes } from "./flush";
import { applySidecarEdit, type ReadModifyWrite } from "./readModifyWrite";
import { AWAIT_POLL_MS } from "./timing";

export interface AiResult {
  action: string;
  editedBase: EditedBase;
  /** The edit version's path for the action. */
  versionPath: string;
}

export function createAiResults(ctx: EngineContext, parts: Pick<Flushes, "processPending"> & Pick<ReadModifyWrite, "forcedReadModifyWrite">) {
  const { ports, clock, session, pending, neverRead, st, gen, sleep, awaiting, inFolder } = ctx;
  const { processPending, forcedReadModifyWrite } = parts;

  /** An AI edit result for a photo, also of a folder no longer open; false when it must be retried later. */
  async function persistAiResult(p: string, result: AiResult): Promise<boolean> {
    const g0 = gen();
    while (inFolder(p) && awaiting(p) && gen() === g0) await sleep(AWAIT_POLL_MS);
    const name = fileName(p);
    if (inFolder(p) && st().folder !== null) {
      const s = session.photoState(p) ?? {};
      const unresolved = s.unresolvedEdits;
      let nextUnresolved = unresolved;
      if (unresolved) {
        nextUnresolved = { ...unresolved };
        if (nextUnresolved.editVersions && hasOwn(nextUnresolved.editVersions, result.action)) {
          const v = copyRecord(nextUnresolved.editVersions) as Record<string, string>;
          removeKey(v, result.action);
          nextUnresolved.editVersions = v;
        }
        if (nextUnresolved.editVersionRefs && hasOwn(nextUnresolved.editVersionRefs, result.action)) {
          const r = copyRecord(nextUnresolved.editVersionRefs) as NonNullable<typeof unresolved.editVersionRefs>;
          removeKey(r, result.action);
          nextUnresolved.editVersionRefs = r;
        }
        if (nextUnresolved.editedBase?.action === result.action) delete nextUnresolved.editedBase;
      }
      const versions = copyRecord(s.editVersions ?? {}) as Record<string, string>;
      put(versions, result.action, result.versionPath);
      const next: PhotoEditState = { ...s, editedBase: result.editedBase, editVersions: versions };
      if (nextUnresolved) next.unresolvedEdits = nextUnresolved;
      session.setPhotoStates(new Map([[p, next]]));
      pending.add(p);
      processPending();
      return true;
    }
    if (neverRead.has(p)) return false;
    const task = ctx.aiQueue.then(async () => {
      try {
        const r = await forcedReadModifyWrite(p, (text) =>
          applySidecarEdit(
            text,
            (edit) => {
              edit.editedBase = result.editedBase;
              const v = edit.editVersions ? copyRecord(edit.editVersions) : copyRecord({});
              put(v, result.action, result.versionPath);
              edit.editVersions = v as Record<string, string>;
            },
            { fileName: name, appVersion: session.appVersion(), now: new Date(clock.now()).toISOString() },
          ),
        );
        if (r.forced) ports.warn(`[Sidecar] ${name}.velmor kept changing; the AI result was written over the last copy read.`);
        ports.log(`[Sidecar] AI result written directly to ${name}.velmor`);
        return true;
      } catch (e) {
        ports.log(`[Sidecar] Writing the AI result to ${name}.velmor failed:`, e);
        return false;
      }
    });
    ctx.aiQueue = task;
    return task;
  }

  return { persistAiResult };
}
