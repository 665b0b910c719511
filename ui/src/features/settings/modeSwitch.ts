// Switching "Pins from flight data": wait for the folder and the AI edits,
// confirm, write every pending save, store the new mode, check it was stored,
// and reload into it.
import { KEYS, settingsReader, writeSetting, type KeyValueStorage } from "../../domain/settings";

export const MODE_TITLE = "Pins from flight data";
export const MODE_BUSY = "Velmorant can switch once the folder has opened and the AI edits under way are done.";
export const MODE_CONFIRM = "Velmorant reloads to switch. Your edits are saved first.";
export const MODE_SAVE_FAILED = "Some edits could not be saved, so Velmorant did not switch.";
export const MODE_STORE_FAILED = "The setting could not be saved, so Velmorant did not switch.";

export interface ModeSwitchPorts {
  storage: KeyValueStorage | null;
  /** A folder is still opening, AI edits are running or an AI batch runs. */
  busy(): boolean;
  message(text: string, opts: { title: string }): Promise<unknown>;
  confirm(text: string, opts: { title: string }): Promise<boolean>;
  /** Writes every pending save; false when some could not be written. */
  flushAll(): Promise<boolean>;
  reload(): void;
  log(...a: unknown[]): void;
}

export type ModeSwitchResult = "busy" | "cancelled" | "reloading" | { error: string };

export async function switchFlightDataMode(on: boolean, p: ModeSwitchPorts): Promise<ModeSwitchResult> {
  if (p.busy()) {
    await p.message(MODE_BUSY, { title: MODE_TITLE }).catch((e: unknown) => p.log("[Settings] message failed:", e));
    return "busy";
  }
  const ok = await p.confirm(MODE_CONFIRM, { title: MODE_TITLE }).catch((e: unknown) => {
    p.log("[Settings] confirm failed:", e);
    return false;
  });
  if (!ok) return "cancelled";
  let saved: boolean;
  try {
    saved = await p.flushAll();
  } catch (e) {
    p.log("[Settings] Pins from flight data not switched:", e);
    return { error: MODE_SAVE_FAILED };
  }
  if (!saved) {
    p.log("[Settings] Pins from flight data not switched:", "some edits could not be saved");
    return { error: MODE_SAVE_FAILED };
  }
  writeSetting(p.storage, KEYS.exifFirst, on ? "on" : "off");
  // A write the storage refused would reload into the old mode after the
  // user agreed to a switch: read it back first.
  if (settingsReader(p.storage).exifFirst() !== on) {
    p.log("[Settings] Pins from flight data not switched:", "the setting could not be stored");
    return { error: MODE_STORE_FAILED };
  }
  p.reload();
  return "reloading";
}
