// Placeholder; the folder feature fills it in.
import type { FolderFlows } from "./flows";

/** The "NAVIGATOR" side panel of the main window (the chooser embeds the same tree). */
export function NavigatorPanel(_props: { flows: FolderFlows }) {
  return null;
}
