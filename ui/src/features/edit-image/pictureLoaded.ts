// Which shown photo's picture has finished loading: crop mode waits for it
// (the frame is drawn over the picture). The crop overlay notes it.
import { create } from "zustand";

export const usePictureLoaded = create<{ path: string | null; src: string | null }>(() => ({ path: null, src: null }));

export function pictureLoaded(path: string): boolean {
  return usePictureLoaded.getState().path === path;
}

/** Notes the picture of `path` once the page has it; answers the function that stops waiting. */
export function watchPicture(path: string, src: string | null): () => void {
  const s = usePictureLoaded.getState();
  if (src === null) {
    if (s.path === path) usePictureLoaded.setState({ path: null, src: null });
    return () => {};
  }
  if (s.path === path && s.src === src) return () => {};
  let live = true;
  const img = new Image();
  const done = () => {
    if (live && img.naturalWidth > 0) usePictureLoaded.setState({ path, src });
  };
  img.onload = done;
  img.src = src;
  if (img.complete) done();
  return () => {
    live = false;
    img.onload = null;
  };
}
