// Removing POIs from a photo's state and from a document's edit; telling whether a POI's fields changed.
import type { AutoPoiRun, PhotoEditState } from "../../../domain/photoEdit";
import type { ProjectPlace } from "../../../state/project";
import { copyRecord, hasOwn, keysOf, removeKey, type SidecarEdit } from "../document";

export function poiFieldsDiffer(a: ProjectPlace, b: ProjectPlace): boolean {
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
export function removePoiFromEdit(edit: SidecarEdit, ids: ReadonlySet<string>): boolean {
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
