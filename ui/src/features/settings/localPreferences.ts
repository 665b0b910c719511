// A local session's account preferences, kept in web storage under one key
// as the same JSON record the web API would keep.
import type { AccountPreferences, PreferencesBackend } from "../../api/preferences";
import { isRecord, KEYS, parseJson, readSetting, writeSetting, type KeyValueStorage } from "../../domain/settings";

export function localPreferences(storage: KeyValueStorage | null): PreferencesBackend {
  return {
    load: async () =>
      readSetting<AccountPreferences>(storage, KEYS.localPreferences, (raw) => {
        const v = parseJson(raw);
        return isRecord(v) ? v : undefined;
      }, {}),
    save: async (prefs) => {
      if (!writeSetting(storage, KEYS.localPreferences, JSON.stringify(prefs)))
        throw new Error("the preferences could not be stored on this device");
    },
  };
}
