// Changing a sidecar as it is on disk: read, patch, write, again while another writer got in between; one edit step on a text.
import { copyRecord, hasOwn, keysOf, newSidecarDocument, parseSidecar, refFits, removeKey, serializeSidecar, type SidecarEdit } from "../document";
import type { EngineContext, Patch } from "./context";
import { AWAIT_POLL_MS, RMW_ATTEMPTS } from "./timing";
import type { Writes } from "./writes";

/** One edit step on a document's text (null: a new document). */
export function applySidecarEdit(
  current: string | null,
  mutate: (edit: SidecarEdit) => void,
  at: { fileName: string; appVersion: string; now: string },
): string {
  let doc;
  if (current !== null) {
    const parsed = parseSidecar(current);
    if (!parsed.ok) throw new Error(`unreadable sidecar (${parsed.error}): ${parsed.detail}`);
    doc = parsed.doc;
    doc.meta.appVersion = at.appVersion;
    doc.meta.updatedAt = at.now;
  } else doc = newSidecarDocument(at.appVersion, at.fileName, at.now);
  const before = doc.edit.editVersions ? copyRecord(doc.edit.editVersions) : null;
  mutate(doc.edit);
  const refs = doc.edit.editVersionRefs;
  if (refs) {
    const versions = doc.edit.editVersions;
    for (const action of keysOf(refs)) {
      const now = versions && hasOwn(versions, action) ? versions[action] : undefined;
      const was = before && hasOwn(before, action) ? before[action] : undefined;
      if (now === was || refFits(refs[action]?.relPath, now)) continue;
      removeKey(refs, action);
    }
    if (keysOf(refs).length === 0) delete doc.edit.editVersionRefs;
  }
  return serializeSidecar(doc);
}

export function createReadModifyWrite(ctx: EngineContext, parts: Pick<Writes, "saveText">) {
  const { ports, store, writesSent, gen, sleep, awaiting, sidecarName } = ctx;
  const { saveText } = parts;

  async function readModifyWrite(p: string, patch: Patch, attempts = RMW_ATTEMPTS): Promise<{ written: string | null; changing: boolean }> {
    for (let i = 0; i < attempts; i++) {
      const before = writesSent.get(p) ?? 0;
      const text = await store.load(p);
      if ((writesSent.get(p) ?? 0) !== before) continue;
      const next = patch(text);
      if (next === null) return { written: null, changing: false };
      await saveText(p, next);
      return { written: next, changing: false };
    }
    return { written: null, changing: true };
  }

  async function forcedReadModifyWrite(p: string, patch: Patch, attempts = RMW_ATTEMPTS): Promise<{ written: string | null; forced: boolean }> {
    const r = await readModifyWrite(p, patch, attempts);
    if (r.written !== null) return { written: r.written, forced: false };
    const next = patch(await store.load(p));
    if (next !== null) await saveText(p, next);
    return { written: next, forced: true };
  }

  async function patchWhenReadable(p: string, patch: Patch, g: number): Promise<string | null> {
    while (gen() === g && awaiting(p)) await sleep(AWAIT_POLL_MS);
    const r = await readModifyWrite(p, patch);
    if (r.changing) {
      ports.log(`[Sidecar] ${sidecarName(p)} kept changing while a patch waited; it was left to the session's own saves.`);
      return null;
    }
    return r.written;
  }

  return { readModifyWrite, forcedReadModifyWrite, patchWhenReadable };
}

export type ReadModifyWrite = ReturnType<typeof createReadModifyWrite>;
