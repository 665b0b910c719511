// When What's new opens by itself, and what "Got it" stores.
import { KEYS, readSetting, writeSetting, type KeyValueStorage } from "../../domain/settings";

/** The interface's own version, shown when the shell's is not known. */
export const INTERFACE_VERSION = "1.4.7";
export const WHATS_NEW_DELAY_MS = 600;

export interface WhatsNewPorts {
  storage: KeyValueStorage | null;
  version: string;
  firstStart: boolean;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(h: unknown): void;
  open(): void;
}

/**
 * At start: on a first start the version is marked seen and nothing opens;
 * otherwise, unless this version's notes were dismissed, they open after
 * 600 ms. Answers the function that cancels a pending opening.
 */
export function scheduleWhatsNew(p: WhatsNewPorts): () => void {
  if (p.firstStart) {
    writeSetting(p.storage, KEYS.whatsNewSeen, p.version);
    return () => undefined;
  }
  const seen = readSetting<string | null>(p.storage, KEYS.whatsNewSeen, (r) => r, null);
  if (seen === p.version) return () => undefined;
  const h = p.setTimeout(p.open, WHATS_NEW_DELAY_MS);
  return () => p.clearTimeout(h);
}

/** "Got it": ticked "Don't show this again" stores the version, unticked removes the key. */
export function dismissWhatsNew(storage: KeyValueStorage | null, version: string, dontShowAgain: boolean) {
  writeSetting(storage, KEYS.whatsNewSeen, dontShowAgain ? version : null);
}

export const WHATS_NEW = {
  line: "Free text, and fixes for saved labels and POIs.",
  items: [
    {
      title: "Text anywhere on the photo",
      text: "The Text tool now adds text anywhere on the photo, with or without a boundary. Move and rotate it, and it exports as you see it.",
    },
    {
      title: "Saved labels show at once",
      text: "A folder with saved work could open with no labels on the photo until you changed photo or exported. They now show as soon as the folder opens.",
    },
    {
      title: "POIs stay in the file",
      text: "A POI you had turned off could drop out of the photo's saved file. It now stays there, turned off, as you left it.",
    },
    {
      title: "Keep every machine updated",
      text: "Free texts are kept by every Velmorant from 1.4.4 on. On a machine still on 1.4.2 or 1.4.3, clearing or redrawing a photo's boundary, or Start Drawing or Undo on a photo without one, removes that photo's free texts: update every machine that opens your folders.",
    },
  ],
} as const;
