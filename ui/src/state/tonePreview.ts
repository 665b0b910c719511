// The tone preview of the shown photo (a JPEG data URL computed from its
// picture) and whether the user holds the "before" key, which shows the
// unedited picture while held.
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
  before: boolean;
}

export const useTonePreview = create<TonePreviewState>(() => ({ preview: null, before: false }));

export function showTonePreview(preview: ShownTonePreview | null) {
  const now = useTonePreview.getState().preview;
  if (now === preview || (now && preview && now.path === preview.path && now.url === preview.url)) return;
  useTonePreview.setState({ preview });
}

export function setBeforeHeld(before: boolean) {
  if (useTonePreview.getState().before !== before) useTonePreview.setState({ before });
}

/** The preview URL for a photo, or null (none, another photo's, or "before" held). */
export function tonePreviewFor(s: TonePreviewState, path: string | null): ShownTonePreview | null {
  return !s.before && s.preview && s.preview.path === path ? s.preview : null;
}
