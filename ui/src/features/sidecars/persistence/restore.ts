// Reading the listed sidecars of a folder that opened (migrated as they are read) and installing them: states, POIs, styles, settings, notices.
import { fileName } from "../../../domain/photoOrder";
import type { PhotoEditState } from "../../../domain/photoEdit";
import { repairLabelColours, type AnchorStyle, type LabelStyle } from "../../../domain/styles";
import type { ProjectPlace } from "../../../state/project";
import {
  isRecord,
  keysOf,
  LIMIT_ERRORS,
  MAX_POIS,
  parseJson,
  parseSidecar,
  readSidecarIntoState,
  writeJson,
  type BoundaryStyle,
  type DistanceSettings,
  type FolderStyle,
  type UnreadValue,
} from "../document";
import { hasCurvedSides, isEmptyText, stripBom } from "./contentRules";
import type { EngineContext } from "./context";
import type { FolderQueues } from "./folderQueues";
import { withoutPois } from "./poiRemoval";
import { settleFolderOrigin } from "./settleOrigin";
import {
  changedBeforeRead,
  COLOUR_REPAIRED_NOTICE,
  newerSettingsNotice,
  STYLE_REPLACED_NOTICE,
  tooManyPoisNotice,
  unreadableNotice,
} from "./texts";

/** A sidecar read as the state, POIs and settings it holds. */
export type SidecarRead = Extract<Awaited<ReturnType<typeof readSidecarIntoState>>, { ok: true }>;

const ISO_MS = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;

/** A legacy `edit.labelOverrides` of the document: its time and whether it overrides the anchor or one of `poiIds`. */
function labelOverridesOf(text: string, poiIds: ReadonlySet<string>): { at: string; overrides: boolean } | null {
  const json = parseJson(stripBom(text));
  if (!json.ok || !isRecord(json.value) || !isRecord(json.value.edit)) return null;
  const lo = json.value.edit.labelOverrides;
  if (!isRecord(lo) || typeof lo.updatedAt !== "string" || !ISO_MS.test(lo.updatedAt)) return null;
  const anchor = isRecord(lo.anchor) && keysOf(lo.anchor).length > 0;
  const pois = isRecord(lo.pois) && keysOf(lo.pois).some((id) => poiIds.has(id));
  return { at: lo.updatedAt, overrides: anchor || pois };
}

interface ReadEntry {
  path: string;
  text: string;
  state: PhotoEditState;
  pois: ProjectPlace[];
  style: FolderStyle | null;
  distance: { updatedAt: string; profileDistance: DistanceSettings | UnreadValue | null | undefined };
  nextBoundary: { updatedAt: string; nextBoundaryStyle: BoundaryStyle | UnreadValue | null | undefined };
  stripped: boolean;
}

/** The newest value among those that have the key (greatest `updatedAt` as text; the first read on a tie). */
function newestValue<T>(items: ReadonlyArray<{ updatedAt: string; value: T | undefined }>): { found: boolean; value: T | null } {
  let best: { updatedAt: string; value: T } | null = null;
  for (const i of items) {
    if (i.value === undefined) continue;
    if (!best || i.updatedAt > best.updatedAt) best = { updatedAt: i.updatedAt, value: i.value };
  }
  return best ? { found: true, value: best.value } : { found: false, value: null };
}

export function createRestore(ctx: EngineContext, parts: Pick<FolderQueues, "waitForFolderQueues">) {
  const { ports, store, session, slot, notices, lastText, readStates, pending, removedPois, neverRead, tooManyPois, st, gen, flight, content } = ctx;
  const { waitForFolderQueues } = parts;

  function readContext(p: string) {
    return session.readContext(p);
  }

  function logRead(p: string, r: SidecarRead) {
    const name = fileName(p);
    if (r.migration !== null)
      ports.log(`[Sidecar] ${session.model()} migration (${r.migration}): ${name}`);
    const asWarning = r.warnings.some((w) => w.severity === "warning");
    for (const w of r.warnings) (asWarning ? ports.warn : ports.log)(`[Sidecar] ${name}.velmor: ${w.message}`);
  }

  /** Steps 3–7: the listed sidecars read one by one and installed. */
  async function restore(openGen: number, folder: string): Promise<void> {
    if (ctx.openingGen !== openGen) return;
    const g = gen();
    await waitForFolderQueues(folder);
    if (gen() !== g) return;
    const order = session.photoPaths();
    const unreadSet = st().unread;
    const toRead = [...order.filter((p) => unreadSet.has(p)), ...[...unreadSet].filter((p) => !order.includes(p))];
    ports.log(`[Sidecar] Found ${toRead.length} sidecar(s), loading...`);
    tooManyPois.clear();
    const bad = new Set<string>();
    /** Why a listed sidecar was refused, where the user can act on it (a limit). */
    const why = new Map<string, string>();
    /** Listed sidecars found empty: no sidecar, also when the restore fails. */
    const empty = new Set<string>();
    const entries: ReadEntry[] = [];
    try {
      for (const p of toRead) {
        let text: string | null;
        try {
          text = await store.load(p);
          if (gen() !== g) return;
          if (isEmptyText(text)) {
            empty.add(p);
            continue;
          }
          const r = await readSidecarIntoState(text, readContext(p));
          if (gen() !== g) return;
          if (!r.ok) {
            ports.log(`[Sidecar] Failed to parse ${p}.velmor: ${r.error} (${r.detail})`);
            bad.add(p);
            if (r.error === "too-many-pois") tooManyPois.add(p);
            else if (LIMIT_ERRORS.has(r.error)) why.set(p, `${fileName(p)}: ${r.detail}`);
            continue;
          }
          logRead(p, r);
          const state = withoutPois(r.state, removedPois);
          entries.push({
            path: p,
            text: text!,
            state,
            pois: r.pois.filter((q) => !removedPois.has(q.id)),
            style: r.style,
            distance: r.distance,
            nextBoundary: r.nextBoundary,
            stripped: state !== r.state,
          });
          ports.log(`[Sidecar] Restored: ${fileName(p)}`);
        } catch (e) {
          if (gen() !== g) return;
          ports.log(`[Sidecar] Failed to read or parse ${p}.velmor:`, e);
          bad.add(p);
          // The native side refuses a boundary above the limit before the text is sent.
          const limit = /the boundary has \d+ points, more than the \d+ a boundary may have/.exec(String(e));
          if (limit) why.set(p, `${fileName(p)}: T${limit[0].slice(1)}.`);
        }
      }
      install(g, folder, entries, bad, why);
    } catch (e) {
      if (gen() !== g) return;
      ports.log("[Sidecar] Restore failed:", e);
      const all = new Set(toRead.filter((p) => !empty.has(p)));
      const changes = new Map<string, PhotoEditState | null>();
      for (const p of all) changes.set(p, null);
      session.setPhotoStates(changes);
      for (const p of all) {
        neverRead.add(p);
        readStates.delete(p);
        lastText.delete(p);
        pending.delete(p);
      }
      slot.set({ restored: true, unreadable: all });
      notices.notify(unreadableNotice(order.filter((p) => all.has(p)).map(fileName), []), { sticky: true });
    }
  }

  function install(g: number, folder: string, entries: ReadEntry[], bad: Set<string>, why: Map<string, string>) {
    const order = session.photoPaths();
    const changedBefore = entries.filter((e) => content(e.path)).map((e) => fileName(e.path));
    const badChanged = order.filter((p) => bad.has(p) && content(p)).map(fileName);

    let states: ReadonlyArray<readonly [string, PhotoEditState]> = entries.map((e) => [e.path, e.state] as const);
    if (flight()) {
      const settled = settleFolderOrigin(states);
      session.setFolderOrigin(settled.origin);
      states = entries.map((e) => [e.path, settled.states.get(e.path)!] as const);
    }
    const changes = new Map<string, PhotoEditState | null>();
    for (const [p, s] of states) {
      changes.set(p, s);
      readStates.set(p, { state: s });
      lastText.set(p, entries.find((e) => e.path === p)!.text);
      neverRead.delete(p);
    }
    for (const p of bad) {
      changes.set(p, null);
      neverRead.add(p);
    }
    session.setPhotoStates(changes);

    // The folder's POIs: those read (first document first), then those listed already that none had.
    const seen = new Set<string>();
    const pois: ProjectPlace[] = [];
    for (const e of entries)
      for (const q of e.pois)
        if (!seen.has(q.id)) {
          seen.add(q.id);
          pois.push(q);
        }
    for (const q of session.pois()) if (!seen.has(q.id) && !removedPois.has(q.id)) (seen.add(q.id), pois.push(q));
    session.setPois(pois);
    for (const e of entries) if (e.stripped) pending.add(e.path);

    const parts: string[] = [];
    if (changedBefore.length > 0) parts.push(changedBeforeRead(changedBefore));
    const crowded = order.filter((p) => bad.has(p) && tooManyPois.has(p));
    if (crowded.length > 0) parts.push(tooManyPoisNotice(crowded.map(fileName), MAX_POIS));
    if (bad.size > crowded.length) {
      const badOrder = order.filter((p) => bad.has(p) && !tooManyPois.has(p));
      parts.push(unreadableNotice(badOrder.map(fileName), badChanged, badOrder.flatMap((p) => why.get(p) ?? [])));
    }
    tooManyPois.clear();

    // Newest wins: styles, distance settings, next-boundary style.
    const styleNotices = restoreStyles(entries);
    if (!session.partial()) {
      const d = newestValue(entries.map((e) => ({ updatedAt: e.distance.updatedAt, value: e.distance.profileDistance })));
      ctx.distance = { known: true, value: d.value };
      const n = newestValue(entries.map((e) => ({ updatedAt: e.nextBoundary.updatedAt, value: e.nextBoundary.nextBoundaryStyle })));
      ctx.nextBoundary = { known: true, value: n.value };
    } else void readFolderValues(g, folder);

    const newer: string[] = [];
    if (entries.some((e) => hasCurvedSides(e.state))) newer.push("curved sides");
    const poiIds = new Set(pois.map((q) => q.id));
    const newestOverride = entries
      .map((e) => ({ e, lo: labelOverridesOf(e.text, poiIds) }))
      .filter((x) => x.lo !== null)
      .reduce<{ at: string; overrides: boolean } | null>((best, x) => (best === null || x.lo!.at > best.at ? x.lo : best), null);
    if (newestOverride?.overrides) newer.push("label styles");
    if (newer.length > 0) parts.push(newerSettingsNotice(newer));
    parts.push(...styleNotices);

    slot.set({ restored: true, unreadable: new Set(bad) });
    if (parts.length > 0) notices.notify(parts.join(" "), { sticky: changedBefore.length > 0 || bad.size > 0 });
    ports.log(`[Sidecar] Loaded ${entries.length} image state(s), ${pois.length} POI(s)`);
  }

  /** The folder's styles from the newest document that has one; answers the notices to show. */
  function restoreStyles(entries: ReadEntry[]): string[] {
    let best: { style: FolderStyle; i: number } | null = null;
    entries.forEach((e, i) => {
      if (!e.style || e.style.updatedAt === "") return;
      if (!best || e.style.updatedAt > best.style.updatedAt) best = { style: e.style, i };
    });
    if (!best) return [];
    const chosen = best as { style: FolderStyle; i: number };
    let anchor: AnchorStyle | null = chosen.style.anchorStyle;
    if (!anchor) {
      let alt: FolderStyle | null = null;
      for (const e of entries.slice(0, chosen.i)) {
        if (!e.style?.anchorStyle || e.style.updatedAt === "") continue;
        if (!alt || e.style.updatedAt > alt.updatedAt) alt = e.style;
      }
      anchor = alt?.anchorStyle ?? null;
    }
    const { style: label, repaired } = repairLabelColours(chosen.style.labelStyle as LabelStyle);
    const out: string[] = [];
    const before = session.labelStyle();
    const sameStyle = (a: unknown, b: unknown) => writeJson(a, { indent: "", sortKeys: true }) === writeJson(b, { indent: "", sortKeys: true });
    if (before !== null && !sameStyle(before, label)) out.push(STYLE_REPLACED_NOTICE);
    session.setStyles(label, anchor);
    ports.log(`[Sidecar] Restored label style: ${String(label.mode)}, ${String(label.bgColor)}`);
    if (anchor) ports.log(`[Sidecar] Restored anchor style: ${String(anchor.mode)}`);
    if (repaired.length > 0) out.unshift(COLOUR_REPAIRED_NOTICE);
    return out;
  }

  /** A partly opened folder: the distance and next-boundary values from every sidecar of the folder. */
  async function readFolderValues(g: number, folder: string) {
    try {
      const listed = await store.scan(folder);
      const d: { updatedAt: string; value: DistanceSettings | UnreadValue | null | undefined }[] = [];
      const n: { updatedAt: string; value: BoundaryStyle | UnreadValue | null | undefined }[] = [];
      for (const p of listed) {
        let text: string | null = null;
        try {
          text = await store.load(p);
        } catch {
          continue;
        }
        if (gen() !== g) return;
        if (isEmptyText(text)) continue;
        const parsed = parseSidecar(text);
        if (!parsed.ok) continue;
        const m = parsed.doc.meta;
        d.push({ updatedAt: m.updatedAt, value: m.profileDistance });
        n.push({ updatedAt: m.updatedAt, value: m.nextBoundaryStyle });
      }
      if (gen() !== g) return;
      if (!ctx.distance.known) ctx.distance = { known: true, value: newestValue(d).value };
      if (!ctx.nextBoundary.known) ctx.nextBoundary = { known: true, value: newestValue(n).value };
    } catch (e) {
      ports.log("[Sidecar] Reading the folder's profile distances failed:", e);
    }
  }

  return { readContext, logRead, restore };
}

export type Restore = ReturnType<typeof createRestore>;
