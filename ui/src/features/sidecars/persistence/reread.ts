// Reading an unreadable sidecar again before the photo is written: its edits installed when it reads now, else replaced by the next save.
import { fileName } from "../../../domain/photoOrder";
import { readSidecarIntoState } from "../document";
import { hasCurvedSides, isEmptyText } from "./contentRules";
import type { EngineContext } from "./context";
import type { Flushes } from "./flush";
import { poiFieldsDiffer, withoutPois } from "./poiRemoval";
import type { Restore, SidecarRead } from "./restore";
import { changedBeforeRead, newerSettingsNotice } from "./texts";

export function createReread(ctx: EngineContext, parts: Pick<Restore, "readContext" | "logRead"> & { processPending: Flushes["processPending"] }) {
  const { ports, store, session, notices, lastText, readStates, pending, rereads, removedPois, neverRead, gen, unreadable, sidecarName, content, setUnreadable } =
    ctx;
  const { readContext, logRead, processPending } = parts;

  async function reread(p: string): Promise<void> {
    if (rereads.has(p)) return;
    rereads.add(p);
    const g = gen();
    let text: string | null | undefined;
    let read: SidecarRead | null = null;
    try {
      try {
        text = await store.load(p);
      } catch {
        ports.log(`[Sidecar] ${sidecarName(p)} still cannot be read; this photo's next save replaces it.`);
        text = undefined;
      }
      if (text !== undefined && !isEmptyText(text)) {
        const r = await readSidecarIntoState(text, readContext(p));
        if (r.ok) read = r;
      }
    } finally {
      rereads.delete(p);
    }
    if (gen() !== g || !unreadable(p)) return;
    const hadContent = content(p);
    const cannotRead = read === null && !(text === null || (text !== undefined && isEmptyText(text)));
    if (cannotRead && !hadContent) {
      pending.delete(p);
      return;
    }
    setUnreadable((s) => s.delete(p));
    neverRead.delete(p);
    if (read) {
      logRead(p, read);
      const state = withoutPois(read.state, removedPois);
      const folderPois = session.pois();
      const byId = new Map(folderPois.map((q) => [q.id, q] as const));
      const extra = read.pois.filter((q) => !byId.has(q.id) && !removedPois.has(q.id));
      if (extra.length > 0) session.setPois([...folderPois, ...extra]);
      lastText.set(p, text!);
      readStates.set(p, { state });
      session.setPhotoStates(new Map([[p, state]]));
      const differs = read.pois.some((q) => {
        const f = byId.get(q.id);
        return !!f && poiFieldsDiffer(f, q);
      });
      if (state !== read.state || differs) pending.add(p);
      else pending.delete(p);
      if (hadContent) notices.notify(changedBeforeRead([fileName(p)]), { sticky: true });
      if (hasCurvedSides(state)) notices.notify(newerSettingsNotice(["curved sides"]), { sticky: false });
    } else if (text === null || text === "") {
      lastText.delete(p);
    }
    processPending();
  }

  return { reread };
}
