// The filmstrip's keys: arrows, Ctrl+A and Alt+0..5 (digits matched on
// KeyboardEvent.code, so the keyboard layout does not matter).
import type { ActionRegistry, KeyChord } from "../../actions/registry";
import { rateFromKeys, selectAllPhotos, stepShown } from "./selection";

export const RATE_ACTION = "photo.rate";

const RATING_KEYS: KeyChord[] = [0, 1, 2, 3, 4, 5].flatMap((d) => [
  { code: `Digit${d}`, alt: true },
  { code: `Numpad${d}`, alt: true },
]);

function digitOf(e: KeyboardEvent | undefined): number | null {
  const m = e ? /^(?:Digit|Numpad)([0-5])$/.exec(e.code) : null;
  return m ? Number(m[1]) : null;
}

export function registerFilmstripActions(registry: ActionRegistry): () => void {
  return registry.register(
    { id: "photo.next", label: "Next photo", keys: [{ code: "ArrowRight" }], run: () => stepShown(1) },
    { id: "photo.previous", label: "Previous photo", keys: [{ code: "ArrowLeft" }], run: () => stepShown(-1) },
    { id: "photo.selectAll", label: "Select all photos", keys: [{ code: "KeyA", ctrl: true }], run: selectAllPhotos },
    {
      id: RATE_ACTION,
      label: "Rate",
      hint: "Rate this photo",
      keys: RATING_KEYS,
      keysLabel: "Alt+0–5",
      run: (e) => {
        const d = digitOf(e);
        if (d === null) return false;
        rateFromKeys(d);
      },
    },
  );
}
