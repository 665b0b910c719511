// Keeps each photo's sidecar in step with its edit state: when a document is
// written, reading a folder's documents when it opens, protecting documents not
// read yet from being overwritten, background changes to other photos'
// documents, and the flushes before a folder change, a reload or a close.
//
// Everything runs on the page's one script thread; interleaving happens only
// at awaits. Every asynchronous step captures the folder generation and stops
// without touching shared state once a newer folder opened.
import { fileName } from "../../../domain/photoOrder";
import type { AutoPoiRun, EditedBase, PhotoEditState, ShootOrigin } from "../../../domain/photoEdit";
import { TONE_KEYS } from "../../../domain/photoEdit";
import { sameOrigin } from "../../../domain/origin";
import { repairLabelColours, type AnchorStyle, type LabelStyle } from "../../../domain/styles";
import { isAwaiting, isRestoring, type FolderSidecarState } from "../../../state/sidecarFolder";
import type { ProjectPlace } from "../../../state/project";
import {
  buildSidecarDocument,
  canonicalText,
  copyRecord,
  hasOwn,
  isRecord,
  keysOf,
  MAX_POIS,
  LIMIT_ERRORS,
  newSidecarDocument,
  parseJson,
  parseSidecar,
  put,
  readSidecarIntoState,
  refFits,
  removeKey,
  serializeSidecar,
  writeJson,
  type BoundaryStyle,
  type DistanceSettings,
  type FolderStyle,
  type SidecarEdit,
  type UnreadValue,
} from "../document";
import { createIdentityResolver, type IdentityResolver } from "./identity";
import type { PersistencePorts } from "./ports";
import {
  changedBeforeRead,
  COLOUR_REPAIRED_NOTICE,
  DISK_FULL,
  FOLDER_GONE,
  FOLDER_READ_ONLY,
  TOO_LARGE,
  unsavedLostWarning,
  listingWarning,
  lostChangesWarning,
  newerSettingsNotice,
  STYLE_REPLACED_NOTICE,
  tooManyPoisNotice,
  unreadableNotice,
} from "./texts";

export const AUTO_SAVE_MS = 2000;
export const IDENTITY_DELAY_MS = 1500;
export const SCAN_RETRY_MS = 5000;
export const AWAIT_POLL_MS = 120;
export const RMW_ATTEMPTS = 5;
export const REREAD_POLLS = 200;
export const PENDING_POLLS = 40;
export const POLL_MS = 50;
/** While saves fail, one of them is tried again this often. */
export const SAVE_RECHECK_MS = 5000;
/** The most the native store keeps in one sidecar (UTF-8 bytes). */
export const MAX_SIDECAR_BYTES = 64 * 1024 * 1024;

/** A text the native store would refuse (or the writer could not produce). */
export class SidecarTooLargeError extends Error {}

function utf8Length(text: string): number {
  let n = text.length;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff) (n += 2), i++;
    else if (c >= 0x800) n += 2;
    else if (c >= 0x80) n += 1;
  }
  return n;
}

/** The cause of a failed save in plain words, from the native error's code (ENOSPC, EROFS, ENOENT...). */
export function saveFailureCause(e: unknown): string {
  if (e instanceof SidecarTooLargeError || e instanceof RangeError) return TOO_LARGE;
  const m = String(e instanceof Error ? e.message : e);
  switch (Number(/\(os error (\d+)\)/.exec(m)?.[1])) {
    case 28: // ENOSPC
    case 122: // EDQUOT
      return DISK_FULL;
    case 1: // EPERM
    case 13: // EACCES
    case 30: // EROFS
      return FOLDER_READ_ONLY;
    case 2: // ENOENT
    case 20: // ENOTDIR
    case 116: // ESTALE
      return FOLDER_GONE;
  }
  return `the file could not be written (${m}).`;
}

type Patch = (text: string | null) => string | null;
type FolderValue<T> = { known: boolean; value: T | UnreadValue | null };

const stripBom = (t: string) => (t.charCodeAt(0) === 0xfeff ? t.slice(1) : t);
const isEmptyText = (t: string | null | undefined) => t === null || t === undefined || stripBom(t) === "";

/** A document's `updatedAt` one millisecond later; a value that is not a date stays as it is. */
export function oneMsLater(updatedAt: string): string {
  const t = Date.parse(updatedAt);
  return Number.isFinite(t) && /^\d{4}-\d\d-\d\dT/.test(updatedAt) ? new Date(t + 1).toISOString() : updatedAt;
}

/** Does the state hold anything worth a sidecar. */
export function hasContent(s: PhotoEditState | undefined, flightData: boolean): boolean {
  if (!s) return false;
  const adj = s.adjustments;
  return (
    !!s.anchor ||
    !!s.origin ||
    (s.anchorLabelOffset !== undefined && s.anchorLabelOffset !== null) ||
    (!!s.calibration && s.calibrationSource !== "exif") ||
    (flightData ? (s.enabledPoiIds?.length ?? 0) > 0 : (s.projectedPois?.length ?? 0) > 0) ||
    !!s.blockMarker ||
    (s.freeTexts?.length ?? 0) > 0 ||
    !!s.editedBase ||
    (s.rating !== undefined && s.rating !== null) ||
    s.anchorHidden === true ||
    keysOf(s.editVersions ?? {}).length > 0 ||
    !!s.crop ||
    (!!adj && TONE_KEYS.some((k) => adj[k] !== 0))
  );
}

/**
 * The canonical text with a calibration taken from the flight data left out:
 * that calibration comes back by itself from the photo's metadata, so its
 * arrival after a restore is no change of the user's.
 */
export function comparableText(text: string): string {
  const c = canonicalText(text);
  const json = parseJson(c);
  if (!json.ok || !isRecord(json.value) || !isRecord(json.value.edit)) return c;
  const edit = json.value.edit;
  if (edit.calibrationSource !== "exif") return c;
  const root = copyRecord(json.value);
  const e = copyRecord(edit);
  put(e, "calibration", null);
  removeKey(e, "calibrationSource");
  root.edit = e;
  return writeJson(root, { indent: "", sortKeys: true }) ?? c;
}

function poiFieldsDiffer(a: ProjectPlace, b: ProjectPlace): boolean {
  return (
    a.name !== b.name ||
    a.customName !== b.customName ||
    a.categoryId !== b.categoryId ||
    a.address !== b.address ||
    a.fromProfile !== b.fromProfile
  );
}

/** The state without the given POIs; the same object when none is named. */
export function withoutPois(s: PhotoEditState, ids: ReadonlySet<string>): PhotoEditState {
  if (ids.size === 0) return s;
  const refers =
    (s.enabledPoiIds ?? []).some((id) => ids.has(id)) ||
    [s.poiOffsets, s.poiBaseOffsets, s.autoLabelOffsets].some((m) => !!m && keysOf(m).some((k) => ids.has(k))) ||
    (s.projectedPois ?? []).some((p) => ids.has(p.id)) ||
    (s.autoPoiRun?.pinIds ?? []).some((id) => ids.has(id));
  if (!refers) return s;
  const dropKeys = <T,>(m: Record<string, T> | undefined) => {
    if (!m) return m;
    const out = copyRecord(m) as Record<string, T>;
    for (const id of ids) removeKey(out, id);
    return out;
  };
  const next: PhotoEditState = {
    ...s,
    enabledPoiIds: s.enabledPoiIds?.filter((id) => !ids.has(id)),
    poiOffsets: dropKeys(s.poiOffsets),
    poiBaseOffsets: dropKeys(s.poiBaseOffsets),
    projectedPois: s.projectedPois?.filter((p) => !ids.has(p.id)),
  };
  if (s.autoLabelOffsets) next.autoLabelOffsets = dropKeys(s.autoLabelOffsets);
  // A run that placed nothing keeps its record; one that loses its last pin goes.
  if (s.autoPoiRun?.pinIds.some((id) => ids.has(id))) next.autoPoiRun = runWithout(s.autoPoiRun, ids);
  return next;
}

function runWithout(run: AutoPoiRun, ids: ReadonlySet<string>): AutoPoiRun | null {
  const pinIds = run.pinIds.filter((id) => !ids.has(id));
  if (pinIds.length === 0) return null;
  return {
    ...run,
    pinIds,
    createdIds: run.createdIds.filter((id) => !ids.has(id)),
    shownIds: run.shownIds.filter((id) => !ids.has(id)),
  };
}

/** Drops a POI from a document's `edit`; answers whether anything changed. */
function removePoiFromEdit(edit: SidecarEdit, ids: ReadonlySet<string>): boolean {
  let changed = false;
  const pois = edit.pois.filter((p) => !ids.has(p.id));
  if (pois.length !== edit.pois.length) (edit.pois = pois), (changed = true);
  const enabled = edit.enabledPoiIds.filter((id) => !ids.has(id));
  if (enabled.length !== edit.enabledPoiIds.length) (edit.enabledPoiIds = enabled), (changed = true);
  for (const m of [edit.poiOffsets, edit.poiBaseOffsets, edit.autoLabelOffsets]) {
    if (!m) continue;
    for (const id of ids) if (hasOwn(m, id)) removeKey(m, id), (changed = true);
  }
  if (edit.autoPoiRun && edit.autoPoiRun.pinIds.some((id) => ids.has(id))) {
    const run = runWithout(edit.autoPoiRun, ids);
    if (run) edit.autoPoiRun = run;
    else delete edit.autoPoiRun;
    changed = true;
  }
  return changed;
}

/** A closed boundary carrying curve controls from a newer version (drawn and exported straight here). */
export function hasCurvedSides(s: PhotoEditState): boolean {
  const b = s.blockMarker;
  if (!b || !b.closed || b.points.length < 3) return false;
  return b.points.some((p) => isRecord(p.bend) && typeof p.bend.u === "number" && typeof p.bend.v === "number");
}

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

function originFromAnchor(s: PhotoEditState): ShootOrigin | null {
  const a = s.anchor;
  if (!a || a.fromAddress || !Number.isFinite(a.lat) || !Number.isFinite(a.lon)) return null;
  return { kind: "address", lat: a.lat, lon: a.lon, name: a.name, address: a.address, ...(a.placeId ? { placeId: a.placeId } : {}) };
}

/** Equal as the folder origin settles: address origins also by name and address. */
function sameForSettling(a: ShootOrigin, b: ShootOrigin): boolean {
  if (!sameOrigin(a, b)) return false;
  if (a.kind === "address" && b.kind === "address") return a.name === b.name && a.address === b.address;
  return true;
}

function withoutScope(o: ShootOrigin): ShootOrigin {
  const { scope: _scope, ...rest } = o;
  return rest as ShootOrigin;
}

/**
 * The folder origin from the documents read (the one counted most often, the
 * first on a tie) and each document's state with its origin settled against it.
 */
export function settleFolderOrigin(states: ReadonlyArray<readonly [string, PhotoEditState]>): {
  origin: ShootOrigin | null;
  states: Map<string, PhotoEditState>;
} {
  const counted: { origin: ShootOrigin; n: number }[] = [];
  for (const [, s] of states) {
    const o = s.origin ? (s.origin.scope === "photo" ? null : s.origin) : originFromAnchor(s);
    if (!o) continue;
    const hit = counted.find((c) => sameForSettling(c.origin, o));
    if (hit) hit.n++;
    else counted.push({ origin: withoutScope(o), n: 1 });
  }
  let best: { origin: ShootOrigin; n: number } | null = null;
  for (const c of counted) if (!best || c.n > best.n) best = c;
  const origin = best?.origin ?? null;
  const out = new Map<string, PhotoEditState>();
  for (const [path, s] of states) {
    let next = s;
    if (s.origin) {
      const keep = s.origin.scope === "photo" || !origin || !sameForSettling(s.origin, origin);
      next = keep ? { ...s, origin: withoutScope(s.origin) } : { ...s, origin: null };
    } else {
      const own = originFromAnchor(s);
      if (own && (!origin || !sameForSettling(own, origin))) next = { ...s, origin: own };
    }
    if (next.anchor?.fromAddress) next = { ...next, anchor: null };
    out.set(path, next);
  }
  return { origin, states: out };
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

export interface AiResult {
  action: string;
  editedBase: EditedBase;
  /** The edit version's path for the action. */
  versionPath: string;
}

export function createPersistence(ports: PersistencePorts, opts: { identity?: IdentityResolver } = {}) {
  const { store, clock, session, slot, notices } = ports;
  const identity = opts.identity ?? createIdentityResolver(async () => []);

  // bookkeeping
  const lastText = new Map<string, string>();
  const readStates = new Map<string, { state: PhotoEditState; canonical?: string }>();
  const writesSent = new Map<string, number>();
  const pending = new Set<string>();
  const rereads = new Set<string>();
  const removedPois = new Set<string>();
  /** Photos whose sidecar was found unreadable and never read since (kept across folders). */
  const neverRead = new Set<string>();
  /** Photos of the restore under way whose document lists more POIs than are read. */
  const tooManyPois = new Set<string>();
  const folderQueues = new Map<string, Promise<void>>();
  let aiQueue: Promise<unknown> = Promise.resolve();
  let distance: FolderValue<DistanceSettings> = { known: false, value: null };
  let nextBoundary: FolderValue<BoundaryStyle> = { known: false, value: null };

  let autoSaveTimer: unknown = null;
  let identityTimer: unknown = null;
  let identityAbort: AbortController | null = null;
  let retryTimer: unknown = null;
  let retryNow: (() => void) | null = null;
  /** The opening's generation given to the listing, to tell the restore of the same opening. */
  let openingGen: number | null = null;

  const st = (): FolderSidecarState => slot.get();
  const gen = () => st().gen;
  const flight = () => session.flightData();
  const sleep = (ms: number) => new Promise<void>((done) => clock.setTimeout(done, ms));
  const awaiting = (p: string) => isAwaiting(st(), p);
  const unreadable = (p: string) => st().unreadable.has(p);
  const folderName = (f: string | null) => (f ? fileName(f.replace(/[\\/]+$/, "")) : "");
  const sidecarName = (p: string) => `${fileName(p)}.velmor`;
  const content = (p: string) => hasContent(session.photoState(p), flight());
  const inFolder = (p: string) => st().paths.has(p) || session.photoPaths().includes(p);

  function setUnreadable(fn: (s: Set<string>) => void) {
    const next = new Set(st().unreadable);
    fn(next);
    slot.set({ unreadable: next });
  }

  // ---- writes --------------------------------------------------------------------

  const countWrite = (p: string) => writesSent.set(p, (writesSent.get(p) ?? 0) + 1);

  // Writes not answered yet: a flush waits for them too (the store may hold
  // writes back to let the window draw).
  const inFlight = new Set<Promise<unknown>>();

  /** Errors that came from writing (not from reading or patching). */
  const writeErrors = new Set<unknown>();

  function saveText(p: string, text: string) {
    countWrite(p);
    // What the native store would refuse is not sent (it would answer the same).
    const write =
      text.length * 3 > MAX_SIDECAR_BYTES && utf8Length(text) > MAX_SIDECAR_BYTES
        ? Promise.reject(new SidecarTooLargeError(`${sidecarName(p)} would be larger than ${MAX_SIDECAR_BYTES} bytes`))
        : store.save(p, text);
    write.catch((e: unknown) => void writeErrors.add(e));
    const settled = write.then(
      () => void inFlight.delete(settled),
      () => void inFlight.delete(settled),
    );
    inFlight.add(settled);
    return write;
  }

  // ---- failed saves ------------------------------------------------------------------

  /** Photos whose last save failed: their edits are only in memory until a save succeeds. */
  const unsaved = new Set<string>();
  let failure: { folder: string; cause: string } | null = null;
  let recheckTimer: unknown = null;
  const retrying = new Set<string>();

  function reportFailure() {
    ports.saveStatus?.(failure && unsaved.size > 0 ? { ...failure, unsaved: [...unsaved] } : null);
  }

  /** A save of the photo (generation `g`) failed: it stays marked, the notice names the cause, a re-check is due. */
  function saveFailed(p: string, e: unknown, g: number) {
    writeErrors.delete(e);
    if (gen() !== g || !inFolder(p)) return;
    unsaved.add(p);
    pending.add(p);
    failure = { folder: folderName(st().folder ?? p.replace(/[\\/][^\\/]*$/, "")), cause: saveFailureCause(e) };
    reportFailure();
    if (recheckTimer === null) recheckTimer = clock.setTimeout(recheck, SAVE_RECHECK_MS);
  }

  /** A save of the photo succeeded (or it needs none): once saves failed, the others are tried again now. */
  function saveSucceeded(p: string, g: number) {
    if (gen() !== g || failure === null) return;
    const was = unsaved.delete(p);
    if (was) pending.delete(p);
    if (unsaved.size === 0) {
      stopRecheck();
      failure = null;
      reportFailure();
      ports.log("[Sidecar] Saving works again; every change is saved.");
      return;
    }
    if (was) reportFailure();
    for (const q of unsaved) {
      if (retrying.has(q)) continue;
      retrying.add(q);
      void flushPhoto(q, false).finally(() => retrying.delete(q));
    }
  }

  function recheck() {
    recheckTimer = null;
    const first = unsaved.values().next();
    if (first.done) return;
    recheckTimer = clock.setTimeout(recheck, SAVE_RECHECK_MS);
    void flushPhoto(first.value, false);
  }

  function stopRecheck() {
    if (recheckTimer !== null) clock.clearTimeout(recheckTimer);
    recheckTimer = null;
  }

  /** `delete_sidecar` counted as one of the session's own writes. */
  function deleteSidecar(p: string) {
    countWrite(p);
    return store.remove(p);
  }

  // ---- building a photo's text -----------------------------------------------------

  function buildText(p: string, state: PhotoEditState | undefined = session.photoState(p)): string {
    const prepared = session.prepareForSave ? session.prepareForSave(p, state ?? {}) : (state ?? {});
    const restoring = isRestoring(st());
    const known = identity.known(p);
    const doc = buildSidecarDocument({
      photoPath: p,
      fileName: fileName(p),
      exif: session.exif(p),
      state: prepared,
      pois: session.pois(),
      labelStyle: restoring ? null : session.labelStyle(),
      anchorStyle: restoring ? null : session.anchorStyle(),
      model: session.model(),
      appVersion: session.appVersion(),
      now: new Date(clock.now()).toISOString(),
      lastText: lastText.get(p) ?? null,
      fontName: session.fontName,
      newBoundaryLook: session.newBoundaryLook(),
      ...(distance.known ? { profileDistance: distance.value } : {}),
      ...(nextBoundary.known ? { nextBoundaryStyle: nextBoundary.value } : {}),
      identity: known?.ok ? known : null,
    });
    return serializeSidecar(doc);
  }

  function sameAsLast(p: string, text: string): boolean {
    const last = lastText.get(p);
    if (last === undefined) return false;
    return last === text || comparableText(last) === comparableText(text);
  }

  /** The photo's state differs from the one read from its sidecar (canonical texts, flight-data calibration aside). */
  function changedSinceRead(p: string): boolean {
    const read = readStates.get(p);
    const cur = session.photoState(p);
    if (!read) return hasContent(cur, flight());
    const projected = read.state.projectedPois;
    read.canonical ??= comparableText(buildText(p, read.state));
    return comparableText(buildText(p, { ...(cur ?? {}), projectedPois: projected })) !== read.canonical;
  }

  // ---- auto-save and flushes -------------------------------------------------------

  function cancelAutoSave() {
    if (autoSaveTimer !== null) clock.clearTimeout(autoSaveTimer);
    autoSaveTimer = null;
  }

  /** After every change of the shown photo's state, the POI list, the styles or the folder origin. */
  function autoSave() {
    cancelAutoSave();
    const p = session.shown();
    if (p === null) return;
    const s = st();
    if (isAwaiting(s, p)) {
      if (!s.restored ? content(p) : changedSinceRead(p)) pending.add(p);
      return;
    }
    if (!content(p) && !lastText.has(p)) return;
    if (session.isSample(p)) return;
    autoSaveTimer = clock.setTimeout(() => {
      autoSaveTimer = null;
      void autoSaveNow(p);
    }, AUTO_SAVE_MS);
  }

  /** The photo's document text, or null when it can't be written (logged and shown as a failed save). */
  function textOrFailure(p: string, g: number): string | null {
    try {
      return buildText(p);
    } catch (e) {
      ports.log("[Sidecar] Save failed:", e);
      saveFailed(p, e, g);
      return null;
    }
  }

  async function autoSaveNow(p: string) {
    if (awaiting(p)) return;
    // A photo with nothing to keep and no sidecar written gets none (a reset
    // may have deleted it since the timer was armed).
    if (!content(p) && !lastText.has(p)) return;
    const g = gen();
    const text = textOrFailure(p, g);
    if (text === null) return;
    if (sameAsLast(p, text)) return saveSucceeded(p, g);
    if (unreadable(p)) {
      pending.add(p);
      void reread(p);
      return;
    }
    try {
      await saveText(p, text);
      if (gen() !== g) return;
      lastText.set(p, text);
      ports.log(`[Sidecar] Auto-saved: ${sidecarName(p)}`);
      saveSucceeded(p, g);
    } catch (e) {
      ports.log("[Sidecar] Save failed:", e);
      saveFailed(p, e, g);
    }
  }

  /** Writes the photo's document now if needed; false when it could not be written. */
  async function flushPhoto(p: string, hold: boolean, carriesFolderOrigin = false): Promise<boolean> {
    const g = gen();
    if (session.isSample(p) || !inFolder(p)) return true;
    if (!content(p) && !lastText.has(p) && !carriesFolderOrigin) return saveSucceeded(p, g), true;
    if (awaiting(p)) {
      if (hold) pending.add(p);
      return false;
    }
    const text = textOrFailure(p, g);
    if (text === null) return false;
    if (sameAsLast(p, text)) return saveSucceeded(p, g), true;
    if (unreadable(p)) {
      pending.add(p);
      void reread(p);
      return false;
    }
    try {
      await saveText(p, text);
      if (gen() === g) {
        lastText.set(p, text);
        ports.log(`[Sidecar] Flushed: ${sidecarName(p)}`);
        saveSucceeded(p, g);
      }
      return true;
    } catch (e) {
      ports.log("[Sidecar] Flush failed:", e);
      saveFailed(p, e, g);
      return false;
    }
  }

  /** Photos in pending saves that are no longer awaiting are written (or their sidecar read again). */
  function processPending() {
    for (const p of [...pending]) {
      if (awaiting(p)) continue;
      if (unreadable(p)) {
        void reread(p);
        continue;
      }
      pending.delete(p);
      if (session.photoState(p) !== undefined || lastText.has(p)) void flushPhoto(p, false);
    }
  }

  /**
   * Photos other than the shown one changed (a rating of the selection, a
   * restore, the flight data's calibration): each is written as soon as it can
   * be, when its text would change.
   */
  function photosChanged(paths: Iterable<string>) {
    const shown = session.shown();
    // A photo still awaiting its sidecar is settled by the restore and the end of the listing phase.
    for (const p of paths) if (p !== shown && !awaiting(p) && (content(p) || lastText.has(p))) pending.add(p);
    processPending();
  }

  /** Another photo is shown: the previous one is flushed (held when awaiting), the new one's identity asked for later. */
  function shownChanged(previous: string | null, next: string | null) {
    cancelAutoSave();
    if (identityTimer !== null) clock.clearTimeout(identityTimer);
    identityAbort?.abort();
    identityTimer = null;
    identityAbort = null;
    if (previous !== null) void flushPhoto(previous, true);
    if (next !== null && !session.isSample(next)) {
      identityTimer = clock.setTimeout(() => {
        identityTimer = null;
        identityAbort = new AbortController();
        void identity.resolve([next], { priority: "background", signal: identityAbort.signal });
      }, IDENTITY_DELAY_MS);
    }
  }

  /** In flight-data mode a change of the folder origin rewrites every photo with a sidecar. */
  function folderOriginChanged() {
    if (!flight()) return;
    for (const p of lastText.keys()) void flushPhoto(p, true);
  }

  /**
   * The user set the folder origin: every photo of the folder carries it,
   * also those that had nothing to save (their documents are written now).
   */
  async function writeFolderOrigin(): Promise<boolean> {
    if (!flight() || session.folderOrigin() === null) return true;
    const done = await Promise.all(session.photoPaths().map((p) => flushPhoto(p, true, true)));
    return done.every(Boolean);
  }

  // ---- read-modify-write ------------------------------------------------------------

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

  /** One edit step on a document's text (null: a new document). */
  function applySidecarEdit(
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

  async function patchWhenReadable(p: string, patch: Patch, g: number): Promise<string | null> {
    while (gen() === g && awaiting(p)) await sleep(AWAIT_POLL_MS);
    const r = await readModifyWrite(p, patch);
    if (r.changing) {
      ports.log(`[Sidecar] ${sidecarName(p)} kept changing while a patch waited; it was left to the session's own saves.`);
      return null;
    }
    return r.written;
  }

  // ---- folder queues ----------------------------------------------------------------

  function enqueueForFolder(folder: string, task: () => Promise<void>): Promise<void> {
    const tail = (folderQueues.get(folder) ?? Promise.resolve()).then(task).catch((e: unknown) => {
      ports.log("[Sidecar] A background task failed:", e);
    });
    folderQueues.set(folder, tail);
    void tail.then(() => {
      if (folderQueues.get(folder) === tail) folderQueues.delete(folder);
    });
    return tail;
  }

  async function waitForFolderQueues(folder: string): Promise<void> {
    const real = await store.realPath(folder).catch(() => folder);
    // Tasks queued meanwhile are waited for as well.
    for (;;) {
      const same: Promise<void>[] = [];
      for (const [f, tail] of [...folderQueues]) {
        if (f === folder || (await store.realPath(f).catch(() => f)) === real) same.push(tail);
      }
      if (same.length === 0) return;
      await Promise.all(same);
    }
  }

  // ---- background patches ------------------------------------------------------------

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

  // ---- folder settings ---------------------------------------------------------------

  function setFolderSettings(values: { profileDistance?: DistanceSettings | null; nextBoundaryStyle?: BoundaryStyle | null }) {
    if (values.profileDistance !== undefined) distance = { known: true, value: values.profileDistance };
    if (values.nextBoundaryStyle !== undefined) nextBoundary = { known: true, value: values.nextBoundaryStyle };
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

  // ---- opening a folder ---------------------------------------------------------------

  /** Step 1: the old folder is flushed; what cannot be written is named. */
  async function leaveFolder(): Promise<void> {
    cancelAutoSave();
    const s = st();
    if (s.folder !== null) {
      if (s.restored && s.unread.size > 0) {
        const unread = new Set(s.unread);
        for (const p of pending) if (unread.has(p) && changedSinceRead(p)) unread.delete(p);
        slot.set({ unread });
      }
      const shown = session.shown();
      if (shown !== null) await flushPhoto(shown, false);
      for (const p of [...pending]) if (!awaiting(p) && !unreadable(p)) await flushPhoto(p, false);
      const now = st();
      const lost = new Set<string>();
      if (!now.restored) for (const p of now.scanFailed ? now.paths : now.unread) if (content(p)) lost.add(p);
      for (const p of pending) if (now.unreadable.has(p) && content(p)) lost.add(p);
      if (lost.size > 0) {
        const names = session.photoPaths().filter((p) => lost.has(p)).map(fileName);
        for (const p of lost) if (!session.photoPaths().includes(p)) names.push(fileName(p));
        notices.notify(lostChangesWarning(names, folderName(s.folder)), { sticky: true });
      }
      const notSaved = session.photoPaths().filter((p) => unsaved.has(p) && !lost.has(p));
      if (notSaved.length > 0) notices.notify(unsavedLostWarning(notSaved.map(fileName), folderName(s.folder)), { sticky: true });
    }
    unsaved.clear();
    failure = null;
    stopRecheck();
    reportFailure();
    pending.clear();
    lastText.clear();
    readStates.clear();
    removedPois.clear();
    distance = { known: false, value: null };
    nextBoundary = { known: false, value: null };
    stopRetry();
    openingGen = null;
    slot.set({
      gen: st().gen + 1,
      folder: null,
      scanPending: true,
      scanFailed: false,
      paths: new Set(),
      unread: new Set(),
      restored: false,
      unreadable: new Set(),
    });
  }

  function stopRetry() {
    if (retryTimer !== null) clock.clearTimeout(retryTimer);
    retryTimer = null;
    retryNow?.();
    retryNow = null;
  }

  /** Step 2: the folder's sidecars listed, retried every 5 s until it succeeds; false when a newer folder opened. */
  async function listSidecars(openGen: number, folder: string, paths: readonly string[]): Promise<boolean> {
    const g = gen();
    openingGen = openGen;
    const all = new Set(paths);
    slot.set({ folder, scanPending: true, scanFailed: false, restored: false, unread: new Set(), unreadable: new Set() });
    if (session.isSample(folder)) {
      slot.set({ paths: all, scanPending: false, scanFailed: false });
      return true;
    }
    for (;;) {
      try {
        const found = await store.scan(folder, [...paths]);
        if (gen() !== g) return false;
        const unread = new Set((Array.isArray(found) ? found : []).filter((p) => all.has(p)));
        slot.set({ paths: all, unread, scanPending: false, scanFailed: false });
        processPending();
        return true;
      } catch (e) {
        if (gen() !== g) return false;
        ports.log("[Sidecar] Scan failed:", e);
        slot.set({ paths: all, scanFailed: true, scanPending: true });
      }
      await new Promise<void>((done) => {
        retryNow = () => {
          retryNow = null;
          if (retryTimer !== null) clock.clearTimeout(retryTimer);
          retryTimer = null;
          done();
        };
        retryTimer = clock.setTimeout(() => retryNow?.(), SCAN_RETRY_MS);
      });
      if (gen() !== g) return false;
    }
  }

  /** "Try again": the failed listing is retried at once. */
  function retryListing() {
    retryNow?.();
  }

  function readContext(p: string) {
    return session.readContext(p);
  }

  function logRead(p: string, r: Extract<Awaited<ReturnType<typeof readSidecarIntoState>>, { ok: true }>) {
    const name = fileName(p);
    if (r.migration !== null)
      ports.log(`[Sidecar] ${session.model()} migration (${r.migration}): ${name}`);
    const asWarning = r.warnings.some((w) => w.severity === "warning");
    for (const w of r.warnings) (asWarning ? ports.warn : ports.log)(`[Sidecar] ${name}.velmor: ${w.message}`);
  }

  /** Steps 3–7: the listed sidecars read one by one and installed. */
  async function restore(openGen: number, folder: string): Promise<void> {
    if (openingGen !== openGen) return;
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
    const overrides: { at: string; overrides: boolean }[] = [];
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
          const lo = labelOverridesOf(text!, new Set());
          if (lo) overrides.push(lo);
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
      install(g, folder, entries, bad, toRead, why);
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

  function install(g: number, folder: string, entries: ReadEntry[], bad: Set<string>, toRead: string[], why: Map<string, string>) {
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
      distance = { known: true, value: d.value };
      const n = newestValue(entries.map((e) => ({ updatedAt: e.nextBoundary.updatedAt, value: e.nextBoundary.nextBoundaryStyle })));
      nextBoundary = { known: true, value: n.value };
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
    void toRead;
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
      if (!distance.known) distance = { known: true, value: newestValue(d).value };
      if (!nextBoundary.known) nextBoundary = { known: true, value: newestValue(n).value };
    } catch (e) {
      ports.log("[Sidecar] Reading the folder's profile distances failed:", e);
    }
  }

  /** Step 8, 500 ms after the restore: the listing phase ends and what waited is written. */
  function ready(openGen: number, _folder: string) {
    if (openingGen !== openGen) return;
    const s = st();
    if (s.scanPending) return;
    slot.set({ unread: new Set(), restored: true });
    for (const p of session.photoPaths()) {
      if (lastText.has(p) && readStates.has(p)) continue;
      if (content(p) || lastText.has(p)) pending.add(p);
    }
    processPending();
  }

  // ---- re-reading an unreadable sidecar ------------------------------------------------

  async function reread(p: string): Promise<void> {
    if (rereads.has(p)) return;
    rereads.add(p);
    const g = gen();
    let text: string | null | undefined;
    let read: Extract<Awaited<ReturnType<typeof readSidecarIntoState>>, { ok: true }> | null = null;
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

  // ---- reset, flush of everything, AI results ---------------------------------------------

  /** After "Reset Image Edits" deleted the file: the photo has no sidecar any more. */
  function forgetAfterReset(p: string) {
    // The emptied state armed an auto-save; the deleted sidecar must not come back.
    if (session.shown() === p) cancelAutoSave();
    lastText.delete(p);
    readStates.delete(p);
    pending.delete(p);
  }

  async function flushAll(): Promise<boolean> {
    cancelAutoSave();
    for (let i = 0; i < REREAD_POLLS && rereads.size > 0; i++) await sleep(POLL_MS);
    await Promise.resolve();
    let ok = true;
    const shown = session.shown();
    if (shown !== null) ok = (await flushPhoto(shown, false)) && ok;
    for (const p of [...pending]) {
      const done = await flushPhoto(p, false);
      if (done) pending.delete(p);
      ok = done && ok;
    }
    await Promise.all([...folderQueues.values()]);
    await aiQueue;
    await Promise.all([...inFlight]);
    return ok;
  }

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
    const task = aiQueue.then(async () => {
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
    aiQueue = task;
    return task;
  }

  return {
    // state and bookkeeping (read-only views for the frame and the tests)
    lastText: (p: string) => lastText.get(p),
    writesSent: (p: string) => writesSent.get(p) ?? 0,
    isPending: (p: string) => pending.has(p),
    /** Photos whose edits could not be saved (only in memory). */
    unsaved: () => [...unsaved],
    folderValues: () => ({ distance, nextBoundary }),
    changedSinceRead,
    // triggers
    autoSave,
    processPending,
    photosChanged,
    shownChanged,
    folderOriginChanged,
    writeFolderOrigin,
    // writes
    flushPhoto,
    flushAll,
    deleteSidecar,
    forgetAfterReset,
    readModifyWrite,
    forcedReadModifyWrite,
    applySidecarEdit,
    patchWhenReadable,
    enqueueForFolder,
    waitForFolderQueues,
    // background patches
    removePoi,
    replaceProfilePois,
    makePoiUsers,
    renamePoi,
    updateAutoPoiRun,
    setFolderSettings,
    // opening a folder
    leaveFolder,
    listSidecars,
    retryListing,
    restore,
    ready,
    reread,
    persistAiResult,
    identity,
  };
}

export type Persistence = ReturnType<typeof createPersistence>;
