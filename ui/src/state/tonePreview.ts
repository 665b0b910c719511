// The tone preview of the shown photo (a JPEG computed from its picture, under
// an object URL), the first, display-size preview drawn over the picture while that
// is computed (a bitmap, named by a token), and whether the user holds the
// "before" key, which shows the unedited picture while held.
import { create } from "zustand";

export interface ShownTonePreview {
  path: string;
  url: string;
  /** The size of the picture the preview was computed from (the preview itself may be smaller). */
  sourceWidth: number;
  sourceHeight: number;
  /** A first, smaller preview; the full one follows. */
  quick?: boolean;
}

export interface TonePreviewState {
  preview: ShownTonePreview | null;
  /** The first preview of the latest change, drawn over the picture until the full one has decoded. */
  quick: ShownTonePreview | null;
  before: boolean;
}

export const useTonePreview = create<TonePreviewState>(() => ({ preview: null, quick: null, before: false }));

// First previews arrive as bitmaps. They are held here under a token until
// drawn (then closed at once: the canvas keeps the pixels) or superseded.
const bitmaps = new Map<string, ImageBitmap>();
let nextBitmap = 1;
/** Bitmaps kept that were never drawn: a newer one always supersedes them. */
const BITMAPS_KEPT = 3;

function closeBitmap(token: string) {
  const b = bitmaps.get(token);
  if (!b) return;
  bitmaps.delete(token);
  b.close();
}

/** Holds a first preview's bitmap; answers its token (the URL the preview is shown under). */
export function keepToneBitmap(bitmap: ImageBitmap): string {
  const token = `tone-bitmap:${nextBitmap++}`;
  bitmaps.set(token, bitmap);
  const shown = useTonePreview.getState().quick?.url;
  for (const old of bitmaps.keys()) {
    if (bitmaps.size <= BITMAPS_KEPT) break;
    if (old !== shown) closeBitmap(old);
  }
  return token;
}

/** The bitmap of a token, once: the caller draws it and it is closed. */
export function takeToneBitmap(token: string, draw: (bitmap: ImageBitmap) => void): boolean {
  const b = bitmaps.get(token);
  if (!b) return false;
  try {
    draw(b);
  } finally {
    closeBitmap(token);
  }
  return true;
}

// The order previews were shown in: a full preview settles only the first previews shown before it.
let shownCount = 0;
let previewShownAt = 0;
let quickShownAt = 0;

function setQuick(quick: ShownTonePreview | null) {
  const now = useTonePreview.getState().quick;
  if (now === quick) return;
  if (now && now.url !== quick?.url) closeBitmap(now.url);
  useTonePreview.setState({ quick });
}

export function showTonePreview(preview: ShownTonePreview | null) {
  if (preview?.quick) {
    quickShownAt = ++shownCount;
    setQuick(preview);
    return;
  }
  const now = useTonePreview.getState().preview;
  if (!preview) setQuick(null);
  if (now === preview || (now && preview && now.path === preview.path && now.url === preview.url)) {
    // Already on the canvas (and decoded): nothing to wait for.
    if (preview) setQuick(null);
    return;
  }
  previewShownAt = ++shownCount;
  useTonePreview.setState({ preview });
}

/** The canvas has decoded the full preview `url`: a first preview shown before it gives way. */
export function settleTonePreview(url: string) {
  const s = useTonePreview.getState();
  if (s.quick && s.preview?.url === url && quickShownAt < previewShownAt) setQuick(null);
}

export function setBeforeHeld(before: boolean) {
  if (useTonePreview.getState().before !== before) useTonePreview.setState({ before });
}

/** The preview URL for a photo, or null (none, another photo's, or "before" held). */
export function tonePreviewFor(s: TonePreviewState, path: string | null): ShownTonePreview | null {
  return !s.before && s.preview && s.preview.path === path ? s.preview : null;
}

/** The first preview drawn over a photo, or null. */
export function toneQuickFor(s: TonePreviewState, path: string | null): ShownTonePreview | null {
  return !s.before && s.quick && s.quick.path === path ? s.quick : null;
}
