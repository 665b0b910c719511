// Crop mode's flows: entering it from the photo's crop, the buttons of the
// Edit image tab and the frame's gestures, and leaving it by Apply (storing
// or removing `crop`) or Cancel. Every write goes through the project store,
// whose change queues the sidecar save; nothing is written while the photo's
// saved edits are still being read.
import { placementCrop } from "../../domain/exif";
import type { PhotoCrop } from "../../domain/photoEdit";
import { useCropMode } from "../../state/cropMode";
import { photoByPath } from "../../state/photos";
import { editsOf, updateEdits } from "../../state/project";
import { editingWaits } from "../../state/savedEdits";
import { overlaySpace, photoSpaceOf } from "../preview";
import {
  appliedCrop, aspectRatio, resetRect, startRect, usableSourceCrop, withAspect, withStraighten, type Bounds, type Size,
  type SourceCropLike,
} from "./cropRules";
import { pictureLoaded } from "./pictureLoaded";

/** The photo's coordinate space: the one the canvas drew it in, else its metadata's size. */
export function photoSize(path: string): Size | null {
  const photo = photoByPath(path);
  return photoSpaceOf(path) ?? overlaySpace(photo?.exif, null, path);
}

export function sourceCropOf(path: string): SourceCropLike | null {
  return usableSourceCrop(placementCrop(photoByPath(path)?.exif));
}

export function boundsOf(path: string): Bounds | null {
  const photo = photoSize(path);
  return photo ? { photo, source: sourceCropOf(path) } : null;
}

export function canEnterCrop(path: string | null): path is string {
  return path !== null && pictureLoaded(path) && boundsOf(path) !== null && !editingWaits(path);
}

export function enterCropMode(path: string): boolean {
  const b = boundsOf(path);
  if (!b || !canEnterCrop(path)) return false;
  const rect = startRect(editsOf(path)?.crop, b.source, b.photo);
  useCropMode.setState({ path, rect, aspect: "free", straightenBase: null, gesture: null });
  return true;
}

function leave() {
  useCropMode.setState({ path: null, rect: null, aspect: "free", straightenBase: null, gesture: null });
}

export function cancelCropMode() {
  leave();
}

/** Stores the frame as the photo's crop (or removes the crop: the source crop, the whole photo) and leaves crop mode. */
export function applyCropMode() {
  const { path, rect } = useCropMode.getState();
  leave();
  if (path === null || rect === null || editingWaits(path)) return;
  const b = boundsOf(path);
  if (!b) return;
  const crop = appliedCrop(rect, b.photo, b.source);
  const before = editsOf(path)?.crop ?? null;
  if (sameCrop(before, crop)) return;
  updateEdits(path, (s) => ({ ...s, crop }));
}

const sameCrop = (a: PhotoCrop | null, b: PhotoCrop | null) =>
  a === b || (!!a && !!b && a.cx === b.cx && a.cy === b.cy && a.w === b.w && a.h === b.h && a.angleDeg === b.angleDeg);

/** "Remove": the crop deleted (the save is queued by the change). */
export function removeCrop(path: string) {
  if (editingWaits(path) || !editsOf(path)?.crop) return;
  updateEdits(path, (s) => ({ ...s, crop: null }));
}

function withRect(fn: (rect: PhotoCrop, b: Bounds, path: string) => PhotoCrop) {
  const { path, rect } = useCropMode.getState();
  if (path === null || rect === null) return;
  const b = boundsOf(path);
  if (!b) return;
  useCropMode.setState({ rect: fn(rect, b, path) });
}

export function chooseAspect(id: string) {
  useCropMode.setState({ aspect: id, straightenBase: null });
  withRect((rect, b) => withAspect(rect, aspectRatio(id, b.photo), b));
}

/** The chosen aspect's ratio, or null for free. */
export function currentRatio(): number | null {
  const { path, aspect } = useCropMode.getState();
  return path === null ? null : aspectRatio(aspect, photoSize(path));
}

/** "Reset": the whole photo, aspect free. */
export function resetCropRect() {
  useCropMode.setState({ aspect: "free", straightenBase: null });
  withRect((_rect, b) => resetRect(b.source, b.photo));
}

/** The Straighten slider moved: turned from where this movement began, so turning back restores the size. */
export function straighten(slider: number) {
  const s = useCropMode.getState();
  const base = s.straightenBase ?? s.rect;
  if (!base) return;
  useCropMode.setState({ straightenBase: base });
  withRect((_rect, b) => withStraighten(base, slider, b));
}

export function straightenDone() {
  useCropMode.setState({ straightenBase: null });
}

export function setCropRect(rect: PhotoCrop) {
  if (useCropMode.getState().path !== null) useCropMode.setState({ rect, straightenBase: null });
}
