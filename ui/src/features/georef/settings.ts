// Whether the automatic alignment may run for a folder: the stored switch,
// else the web API's flag (asked once per run), and always a service URL;
// never for the sample folder.
import { settingsReader, type KeyValueStorage } from "../../domain/settings";

export interface GeorefSettings {
  /** "on" → true, "off" → false, absent → null (the web API decides). */
  enabled(): boolean | null;
  url(): string | null;
}

export function georefSettings(storage: KeyValueStorage | null): GeorefSettings {
  const read = settingsReader(storage);
  return { enabled: () => read.georefEnabled(), url: () => read.georefUrl() };
}

export interface EnableInput {
  settings: GeorefSettings;
  /** The web API's "georef_auto_align", read at most once per run; a failure is false. */
  autoAlignFlag(): Promise<boolean>;
  isSample: boolean;
}

export async function autoAlignEnabled({ settings, autoAlignFlag, isSample }: EnableInput): Promise<boolean> {
  const enabled = settings.enabled();
  if (enabled === false || isSample || settings.url() === null) return false;
  return enabled === true || (await autoAlignFlag());
}
