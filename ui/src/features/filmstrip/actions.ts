// Placeholder; the filmstrip feature registers arrows, Ctrl+A and Alt+0..5 here.
import type { ActionRegistry } from "../../actions/registry";

export function registerFilmstripActions(_registry: ActionRegistry): () => void {
  return () => undefined;
}
