// The folder opening. Every await compares the folder generation
// (`usePhotos.folderLoad`): an answer that arrives after a newer opening has
// begun is dropped without touching shared state.
import { num, type ExifData } from "../../domain/exif";
import { photoAssetUrl } from "../../domain/assets";
import { fileName, naturalCompare } from "../../domain/photoOrder";
import { clearReopening, rememberLastFolder } from "../../domain/settings";
import { TAB_AFTER_OPEN } from "../../domain/tabs";
import { useAnchorMode } from "../../state/anchorMode";
import { closeFolderDialogs, useDialogs } from "../../state/dialogs";
import { useFolderOpening } from "../../state/folderOpening";
import { updatePhoto, usePhotos, type PhotoEntry } from "../../state/photos";
import { applyPhotoSort } from "../../state/photoSort";
import { resetProjectForFolder, setActiveTab, useProject } from "../../state/project";
import { clearSlotToast } from "../../state/toasts";
import type { FolderPorts, FolderSeams, OpenOptions } from "./ports";

export const EXIF_BATCH = 8;
/** EXIF requests kept in flight while a folder opens. */
export const EXIF_IN_FLIGHT = 32;
export const DNG_READERS = 2;
export const READY_DELAY_MS = 500;

export const isDng = (path: string) => path.toLowerCase().endsWith(".dng");

/** A native list of paths; anything else in it is ignored. */
export function asPaths(v: unknown): string[] {
  return Array.isArray(v) ? v.filter((p): p is string => typeof p === "string") : [];
}

/**
 * The listing in the filmstrip's starting order (name ascending, numbers by
 * value); the native listing comes in byte order.
 */
export function byName(paths: readonly string[]): string[] {
  return [...paths].sort((a, b) => naturalCompare(fileName(a), fileName(b)));
}

const current = (gen: number) => usePhotos.getState().folderLoad === gen;

export function createOpening(ports: FolderPorts, seams: FolderSeams) {
  // Openings in the order they were asked for: one that finds a later
  // ticket after leaving the previous folder stops before raising the
  // generation, so the last request wins even when leaves finish out of order.
  let ticket = 0;

  /** A seam that fails is logged; the opening goes on (the seam shows its own messages). */
  async function guarded(what: string, run: () => unknown) {
    try {
      await run();
    } catch (e) {
      ports.log(`[Import] ${what} failed:`, e);
    }
  }

  const wait = (ms: number) => new Promise<void>((done) => ports.setTimeout(done, ms));

  /**
   * EXIF of every photo: up to EXIF_IN_FLIGHT requests at once (the native
   * side reads them on its pool), the answers applied in list order by
   * whole batches of EXIF_BATCH: a batch is applied once it and every batch
   * before it have answered, all batches that became complete in one store
   * update, at most one update a frame (`ports.nextFrame`): every update
   * costs the store's listeners a pass over the folder, so a frame carries one.
   * False when a newer opening took over.
   */
  function readExifBatches(gen: number, paths: readonly string[]): Promise<boolean> {
    const total = paths.length;
    if (total === 0) return Promise.resolve(true);
    const answers: (ExifData | null)[] = new Array<ExifData | null>(total);
    const answered = new Uint8Array(total);
    let next = 0;
    let applied = 0;
    let finished = false;
    return new Promise<boolean>((resolve, reject) => {
      const finish = (ok: boolean) => {
        if (finished) return;
        finished = true;
        resolve(ok);
      };
      const applyWhole = () => {
        let end = applied;
        for (;;) {
          const batchEnd = Math.min(end + EXIF_BATCH, total);
          if (batchEnd === end) break;
          let whole = true;
          for (let k = end; k < batchEnd && whole; k++) whole = answered[k] === 1;
          if (!whole) break;
          end = batchEnd;
        }
        if (end === applied) return;
        const arrived = seams.exifArrived;
        const byPath = new Map<string, ExifData | null>();
        for (let k = applied; k < end; k++) {
          const e = answers[k] ?? null;
          byPath.set(paths[k]!, e && arrived ? arrived(e) : e);
        }
        applied = end;
        usePhotos.setState((s) => ({
          photos: s.photos.map((ph) => (byPath.has(ph.path) ? { ...ph, exif: byPath.get(ph.path) ?? null } : ph)),
        }));
      };
      const fail = (e: unknown) => {
        // Applying an answer failed: the opening fails with it instead of waiting forever.
        if (finished) return;
        finished = true;
        reject(e);
      };
      let frameAsked = false;
      const applyNow = () => {
        if (finished) return;
        if (!current(gen)) return finish(false);
        applyWhole();
        if (applied === total) finish(true);
      };
      /** Applies what is complete now, or before the next frame when frames are given. */
      const applySoon = () => {
        const { nextFrame } = ports;
        if (!nextFrame) return applyNow();
        if (frameAsked) return;
        frameAsked = true;
        nextFrame(() => {
          frameAsked = false;
          try {
            applyNow();
          } catch (e) {
            fail(e);
          }
        });
      };
      const request = () => {
        if (next >= total) return;
        const k = next++;
        const p = paths[k]!;
        void ports.commands
          .readExif(p)
          .then(
            (v) => (v ?? null) as ExifData | null,
            (e: unknown) => {
              ports.log("[Import] read_exif failed for", p, e);
              return null;
            },
          )
          .then((e) => {
            if (finished) return;
            if (!current(gen)) return finish(false);
            answers[k] = e;
            answered[k] = 1;
            // The next read is asked before this answer is applied: the pool stays busy.
            request();
            applySoon();
          })
          .catch(fail);
      };
      for (let k = 0; k < EXIF_IN_FLIGHT && k < total; k++) request();
    });
  }

  /** DNG previews by two readers in list order; the photo the user shows moves to the front. */
  function readDngPreviews(gen: number, paths: readonly string[]) {
    const waiting = paths.filter(isDng);
    if (waiting.length === 0) return;
    const unsubscribe = useProject.subscribe((s, prev) => {
      if (s.shown === prev.shown || s.shown === null) return;
      const i = waiting.indexOf(s.shown);
      if (i > 0) waiting.unshift(...waiting.splice(i, 1));
    });
    let running = DNG_READERS;
    const reader = async () => {
      while (waiting.length > 0 && current(gen)) {
        const p = waiting.shift()!;
        try {
          const url = await ports.commands.readImageBase64(p);
          updatePhoto(gen, p, (ph) => (url ? { ...ph, base64: url } : { ...ph, unreadable: true }));
        } catch (e) {
          ports.log("[DNG] preview hydrate failed:", p, e);
        }
      }
      if (--running === 0) unsubscribe();
    };
    for (let k = 0; k < DNG_READERS; k++) void reader();
  }

  function becomeReady(gen: number, folder: string, paths: readonly string[], opts: OpenOptions) {
    useProject.setState({ ready: true, opening: false });
    const { key, dir } = useProject.getState().sort;
    if (key !== "name" || dir !== "asc") applyPhotoSort(key, dir);
    if (opts.reopened) clearReopening(ports.storage);
    const dngs = paths.filter(isDng);
    if (dngs.length > 0) void ports.commands.warmDngCache(dngs, ports.log);
    void guarded("the ready steps", () => seams.ready?.(gen, folder));
    void guarded("the georeferencing auto-align", () => seams.autoAlign?.(gen, folder));
  }

  /**
   * Opens a folder (only `chosen` of its photos when given). Resolves once the
   * folder is ready or a newer opening took over; rejects when the folder
   * could not be listed.
   */
  async function openFolder(path: string, chosen: readonly string[] | null = null, opts: OpenOptions = {}) {
    const mine = ++ticket;
    useFolderOpening.setState({ busy: true, error: null, reopenMessage: null });
    try {
      setActiveTab(TAB_AFTER_OPEN);
      await guarded("leaving the previous folder", () => seams.leaveFolder?.());
      if (mine !== ticket) return;

      const gen = usePhotos.getState().folderLoad + 1;
      usePhotos.setState({ photos: [], folderLoad: gen });
      resetProjectForFolder(path, false);
      closeFolderDialogs();
      useDialogs.setState({ chooser: null });
      useAnchorMode.setState({ active: false, markingProperty: false });
      clearSlotToast("georef");
      seams.cancelAiBatch?.();

      let listed: string[];
      try {
        listed = asPaths(await ports.commands.listImages(path));
      } catch (e) {
        if (current(gen)) {
          ports.log(`[Import] folder listing failed for ${path}:`, e);
          useProject.setState({ folder: null, opening: false });
        }
        throw e;
      }
      if (!current(gen)) return;
      const wanted = chosen === null ? null : new Set(chosen);
      const paths = byName(wanted === null ? listed : listed.filter((p) => wanted.has(p)));
      const partial = wanted !== null && paths.length < listed.length;
      const sample = seams.isSample?.(path) ?? false;
      rememberLastFolder(ports.storage, path, partial, sample);

      const { listSidecars } = seams;
      const listing = listSidecars
        ? Promise.resolve()
            .then(() => listSidecars(gen, path, paths))
            .catch((e: unknown) => (ports.log("[Import] listing the saved edits failed:", e), false))
        : Promise.resolve(true);
      const photos: PhotoEntry[] = paths.map((p) => ({
        path: p,
        base64: isDng(p) ? null : photoAssetUrl(ports.assetUrl, p, gen),
        exif: undefined,
      }));
      usePhotos.setState({ photos });
      const first = paths[0] ?? null;
      useProject.setState({ partial, selected: first === null ? [] : [first], shown: first });
      useFolderOpening.setState({ busy: false });

      readDngPreviews(gen, paths);
      if (!(await readExifBatches(gen, paths))) return;
      if (paths.length > 0) {
        const hasGps = usePhotos.getState().photos.some((p) => num(p.exif?.lat) !== null && num(p.exif?.lon) !== null);
        ports.track("photo_imported", { hasGps, sample, reopened: opts.reopened === true });
      }

      const listedOk = await listing;
      if (!current(gen)) return;
      if (listedOk) {
        await guarded("restoring the saved edits", () => seams.restore?.(gen, path));
        if (!current(gen)) return;
      }
      await wait(READY_DELAY_MS);
      if (!current(gen)) return;
      becomeReady(gen, path, paths, opts);
    } finally {
      if (mine === ticket) useFolderOpening.setState({ busy: false });
    }
  }

  return { openFolder };
}
