// Test stand-ins: a scripted sidecar store, an in-memory session and a folder
// opening that runs the engine's steps the way the folder sequencer does.
// Not used by the application.
import type { PhotoEditState, ShootOrigin } from "../../../domain/photoEdit";
import type { AnchorStyle, LabelStyle } from "../../../domain/styles";
import { initialSidecarState, type FolderSidecarState } from "../../../state/sidecarFolder";
import type { ProjectPlace } from "../../../state/project";
import { calibrationMigrator } from "../document";
import { noSolvers } from "../document/testSupport";
import { createPersistence } from "./engine";
import type { IdentityResolver } from "./identity";
import type { SaveFailure, SessionModel, SidecarStore } from "./ports";

export const LOOK = {
  stroke: { color: "#ffffff", width: 3 },
  fill: { color: "#ffffff", opacity: 0.2 },
  outside: { color: "#000000", opacity: 0 },
};

/** A sidecar text as this version writes it; `edit` and `meta` keys over an empty document. */
export function docText(o: { updatedAt?: string; edit?: Record<string, unknown>; meta?: Record<string, unknown> } = {}): string {
  return JSON.stringify(
    {
      meta: {
        schemaVersion: 2,
        appVersion: "desktop/1.0.0",
        createdAt: "2026-01-01T00:00:00.000Z",
        updatedAt: o.updatedAt ?? "2026-01-01T00:00:00.000Z",
        profileDistance: null,
        nextBoundaryStyle: null,
        ...o.meta,
      },
      source: { fileName: "x.jpg" },
      edit: {
        projectionModel: "v2",
        anchor: null,
        calibration: null,
        fineTune: null,
        pois: [],
        poiOffsets: {},
        poiBaseOffsets: {},
        enabledPoiIds: [],
        anchorLabelOffset: null,
        boundary: null,
        adjustments: null,
        crop: null,
        labelStyle: null,
        anchorStyle: null,
        ...o.edit,
      },
    },
    null,
    2,
  );
}

export function poi(id: string, extra: Partial<ProjectPlace> = {}): ProjectPlace {
  return { id, name: `Place ${id}`, lat: 47, lon: 8, address: `Street ${id}`, ...extra };
}

export function scriptedStore() {
  const files = new Map<string, string>();
  /** Paths whose load rejects (the file exists but cannot be read). */
  const broken = new Set<string>();
  const calls: string[] = [];
  let failScans = 0;
  let onLoad: ((path: string) => void | Promise<void>) | null = null;
  const store: SidecarStore = {
    async load(p) {
      calls.push(`load ${p}`);
      await onLoad?.(p);
      if (broken.has(p)) throw new Error("Invalid UTF-8");
      return files.get(p) ?? null;
    },
    async save(p, text) {
      calls.push(`save ${p}`);
      files.set(p, text);
      broken.delete(p);
      return null;
    },
    async remove(p) {
      calls.push(`delete ${p}`);
      files.delete(p);
      return null;
    },
    async scan(folder, photos) {
      calls.push(`scan ${folder}`);
      if (failScans > 0) {
        failScans--;
        throw new Error("scan refused");
      }
      const all = [...files.keys(), ...broken].filter((p) => p.startsWith(`${folder}/`));
      return [...new Set(photos ? all.filter((p) => photos.includes(p)) : all)];
    },
    realPath: async (p) => p,
  };
  return {
    store,
    files,
    broken,
    calls,
    saves: () => calls.filter((c) => c.startsWith("save ")).map((c) => c.slice(5)),
    failNextScans(n: number) {
      failScans = n;
    },
    setOnLoad(fn: typeof onLoad) {
      onLoad = fn;
    },
  };
}

export function memorySession() {
  const m = {
    edits: new Map<string, PhotoEditState>(),
    photos: [] as string[],
    shown: null as string | null,
    pois: [] as ProjectPlace[],
    label: null as LabelStyle | null,
    anchor: null as AnchorStyle | null,
    flightData: false,
    origin: null as ShootOrigin | null,
    partial: false,
  };
  const session: SessionModel = {
    photoState: (p) => m.edits.get(p),
    setPhotoStates: (changes) => {
      for (const [p, s] of changes) if (s === null) m.edits.delete(p);
      else m.edits.set(p, s);
    },
    photoPaths: () => m.photos,
    exif: () => null,
    shown: () => m.shown,
    pois: () => m.pois,
    setPois: (list) => void (m.pois = [...list]),
    labelStyle: () => m.label,
    anchorStyle: () => m.anchor,
    setStyles: (l, a) => void ((m.label = l), (m.anchor = a)),
    flightData: () => m.flightData,
    folderOrigin: () => m.origin,
    setFolderOrigin: (o) => void (m.origin = o),
    partial: () => m.partial,
    isSample: (p) => p.startsWith("/sample"),
    model: () => "v2",
    appVersion: () => "desktop/1.4.7",
    fontName: () => undefined,
    newBoundaryLook: () => LOOK,
    readContext: (p) => ({ photoPath: p, cacheDir: null, pathExists: async () => false, model: "v2", camera: null, migrate: calibrationMigrator(noSolvers) as never }),
  };
  return { m, session };
}

/** An engine over the stand-ins, with every log line and notice recorded. */
export function harness(opts: { identity?: IdentityResolver } = {}) {
  const s = scriptedStore();
  const { m, session } = memorySession();
  let state: FolderSidecarState = initialSidecarState();
  const logs: string[] = [];
  const notices: { text: string; sticky: boolean }[] = [];
  /** What the engine reported about failing saves, in order (null: saving works again). */
  const statuses: (SaveFailure | null)[] = [];
  const line = (a: unknown[]) => a.map((x) => (x instanceof Error ? x.message : String(x))).join(" ");
  const engine = createPersistence(
    {
      store: s.store,
      clock: { now: () => Date.now(), setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (h) => clearTimeout(h as number) },
      log: (...a) => void logs.push(line(a)),
      warn: (...a) => void logs.push(`WARN ${line(a)}`),
      notices: { notify: (text, o) => void notices.push({ text, sticky: o.sticky }) },
      saveStatus: (f) => void statuses.push(f),
      slot: { get: () => state, set: (p) => void (state = { ...state, ...p }) },
      session,
    },
    opts,
  );
  let openings = 0;
  /**
   * Opens a folder as the sequencer does: leave, list, restore, and 500 ms
   * later ready. Resolves after the listing has started (the caller drives the
   * timers); `done` settles at the end.
   */
  function open(folder: string, names: string[]) {
    const seq = ++openings;
    const done = (async () => {
      await engine.leaveFolder();
      m.photos = names.map((n) => `${folder}/${n}`);
      m.edits.clear();
      m.pois = [];
      m.label = null;
      m.anchor = null;
      m.shown = m.photos[0] ?? null;
      const listed = await engine.listSidecars(seq, folder, m.photos);
      if (!listed || seq !== openings) return;
      await engine.restore(seq, folder);
      await new Promise((r) => setTimeout(r, 500));
      if (seq === openings) engine.ready(seq, folder);
    })();
    return done;
  }
  /** Changes a photo's state as an edit does, with the auto-save trigger. */
  function edit(p: string, fn: (st: PhotoEditState) => PhotoEditState) {
    m.edits.set(p, fn(m.edits.get(p) ?? {}));
    if (p === m.shown) engine.autoSave();
    engine.processPending();
  }
  function show(p: string) {
    const prev = m.shown;
    m.shown = p;
    engine.shownChanged(prev, p);
  }
  return { ...s, m, session, engine, logs, notices, statuses, state: () => state, open, edit, show };
}
