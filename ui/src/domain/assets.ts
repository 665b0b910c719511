// URLs under which the web view loads local files. Paths whose content can
// change under the same name get a query that defeats the web view's cache.

export type AssetUrl = (path: string) => string;

/** A listed photo: a DNG is shown from its converted copy, so only others carry the folder load. */
export function photoAssetUrl(toUrl: AssetUrl, path: string, folderLoad: number): string {
  const url = toUrl(path);
  return path.toLowerCase().endsWith(".dng") ? url : `${url}?v=${folderLoad}`;
}

/** An edited base image, rewritten in place by each new edit. */
export function editedBaseAssetUrl(toUrl: AssetUrl, path: string): string {
  return `${toUrl(path)}?v=eb`;
}

export interface HiresItem {
  path: string;
  cachePath: string;
}

/**
 * "hires_ready": listed photos named by an item get their full-size source;
 * photos not listed are ignored and an empty event changes nothing (the same
 * list comes back).
 */
export function applyHiresReady<P extends { path: string; hires_base64?: string | null }>(
  photos: readonly P[],
  items: readonly HiresItem[],
  toUrl: AssetUrl,
): readonly P[] {
  if (items.length === 0) return photos;
  const byPath = new Map(items.map((i) => [i.path, i.cachePath]));
  let changed = false;
  const out = photos.map((p) => {
    const cache = byPath.get(p.path);
    if (cache === undefined) return p;
    changed = true;
    return { ...p, hires_base64: toUrl(cache) };
  });
  return changed ? out : photos;
}

export interface ExportProgress {
  done: number;
  total: number;
  phase: string;
}

export function exportProgressOf(payload: { done: number; total: number; phase?: string | null }): ExportProgress {
  return { done: payload.done, total: payload.total, phase: payload.phase ?? "exporting" };
}

/**
 * The next progress state. Workers report finished photos out of order, so
 * within one phase a smaller count never moves the bar back; a new phase (or
 * a new run) replaces the state.
 */
export function nextExportProgress(prev: ExportProgress | null, event: ExportProgress): ExportProgress {
  if (prev && prev.phase === event.phase && prev.total === event.total && event.done < prev.done) return prev;
  return event;
}
