// Placeholder; the folder feature fills it in.
import type { FolderFlows } from "./flows";

export function PhotoChooser(_props: { flows: FolderFlows }) {
  return null;
}
