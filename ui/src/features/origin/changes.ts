// The pure side of changing origins: which hand-placed house pins a change
// would give up, and the confirmation that asks first.
import type { Anchor, PhotoEditState, ShootOrigin } from "../../domain/photoEdit";
import { sameOrigin } from "../../domain/origin";
import { isPinOfAddress } from "../positioning";

/** A hand-placed pin belongs to an address origin with its place id, or within 60 m of it. */
export const pinMatches = isPinOfAddress;

/** A house pin the user placed (not one placed from the address). */
export function handPin(state: PhotoEditState | undefined): Anchor | null {
  const a = state?.anchor;
  return a && !a.fromAddress ? a : null;
}

/** Photos following the folder whose hand-placed pin the new folder origin would not keep. */
export function pinsLostByFolderChange(
  edits: Readonly<Record<string, PhotoEditState | undefined>>,
  paths: readonly string[],
  next: ShootOrigin | null,
): string[] {
  return paths.filter((p) => {
    const s = edits[p];
    const pin = handPin(s);
    return !s?.origin && pin !== null && !pinMatches(pin, next);
  });
}

export function folderChangeQuestion(n: number): { title: string; text: string } {
  return n === 1
    ? {
        title: "House pin placed by hand",
        text: "1 photo has a house pin placed by hand for the current address. With this change it goes back to being placed from the address. Continue?",
      }
    : {
        title: "House pins placed by hand",
        text: `${n} photos have house pins placed by hand for the current address. With this change they go back to being placed from the address. Continue?`,
      };
}

export const PHOTO_CHANGE_QUESTION = {
  title: "House pin placed by hand",
  text: "This photo's house pin was placed by hand for its current address. With this change it goes back to being placed from the address. Continue?",
};

/** The photo's own origin after a change: nothing, or one equal to the folder's, means it follows the folder. */
export function ownOriginAfter(next: ShootOrigin | null, folder: ShootOrigin | null): ShootOrigin | null {
  if (!next || sameOrigin(next, folder)) return null;
  const { scope: _s, ...rest } = next;
  return rest as ShootOrigin;
}

/** Drops the photo's hand-placed pin unless it matches the origin the photo now follows. */
export function keepPinIfMatching(state: PhotoEditState, effective: ShootOrigin | null): PhotoEditState {
  const pin = handPin(state);
  if (!pin || pinMatches(pin, effective)) return state;
  return { ...state, anchor: null };
}
