// What the Profile tab and its dialogs need from the running app; the frame
// hands it in once the app starts.
import type { CapturedPlaces } from "./places";
import type { Profile } from "./profileRecord";
import type { CurrentLook } from "./saving";

export interface StarredRow {
  key: string;
  name: string;
  /** The distance from this shoot as shown, or null when it is not known. */
  distanceText: string | null;
  near: boolean;
}

export interface ProfileSession {
  apply(p: Profile): void;
  /** The current look, and the places a profile would bring with their counts. */
  capture(): { look: CurrentLook; places: CapturedPlaces };
  /** Names for the dialog's rows: null where the item is not on this computer. */
  fontName(fontId: string): string | null;
  logoName(logoId: string): string | null;
  presetName(presetId: string): string | null;
  /** The user's starred places with this shoot's distance; `enabled` holds keys switched on in some photo. */
  starred(): Promise<{ rows: StarredRow[]; enabled: ReadonlySet<string>; note: string }>;
  exportProfile(p: Profile): void;
  confirmDelete(p: Profile): Promise<boolean>;
  resetLabelStyle(): void;
  labelStyle(): Record<string, unknown> | null;
  now(): number;
}

let session: ProfileSession | null = null;

export function setProfileSession(s: ProfileSession | null) {
  session = s;
}

export function profileSession(): ProfileSession | null {
  return session;
}
