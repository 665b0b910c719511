// The name the open folder goes by on screen: its last path component, and
// the shipped sample by its own name rather than its resource folder's.
import { fileName } from "../domain/photoOrder";

export const SAMPLE_FOLDER_NAME = "Riverstage sample";

let isSample: (path: string) => boolean = () => false;

/** Installed by the walkthrough, which knows where the sample lies. */
export function setSampleFolderTest(test: (path: string) => boolean) {
  isSample = test;
}

export function shownFolderName(path: string | null): string {
  if (!path) return "";
  if (isSample(path)) return SAMPLE_FOLDER_NAME;
  return fileName(path.replace(/[\\/]+$/, "")) || path;
}
