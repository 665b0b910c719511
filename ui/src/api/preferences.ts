// The signed-in user's display preferences, kept whole by the web API so that
// keys this version does not know survive a save. Saves are optimistic and go
// out one after another in the order they were made.
import { apiFetch } from "./client";

export type AccountPreferences = Record<string, unknown>;

/**
 * Where the preferences are kept when not behind the web API (a local
 * session has no token): `load` answers the stored record, `save` throws
 * when it could not be kept.
 */
export interface PreferencesBackend {
  load(): Promise<AccountPreferences>;
  save(prefs: AccountPreferences): Promise<void>;
}

export interface PreferencesPorts {
  base: string;
  fetch: typeof fetch;
  token(): Promise<string | null>;
  log(...args: unknown[]): void;
  /** Replaces the web API as the store of the preferences. */
  backend?: PreferencesBackend;
}

export class PreferencesSync {
  loaded = false;
  shown: AccountPreferences | null = null;
  private lastSaved: AccountPreferences | null = null;
  private chain: Promise<void> = Promise.resolve();
  private saving = 0;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly ports: PreferencesPorts) {}

  subscribe(fn: () => void) {
    this.listeners.add(fn);
    return () => void this.listeners.delete(fn);
  }

  private changed() {
    for (const f of this.listeners) f();
  }

  /** Runs when the account has loaded and signed in (and again on every change). */
  async load(): Promise<void> {
    try {
      const backend = this.ports.backend;
      if (backend) {
        this.accept(await backend.load());
        return;
      }
      const token = await this.ports.token();
      if (!token) return;
      const r = await apiFetch(this.ports.base, this.ports.fetch, "/preferences", { token });
      if (!r.ok) return;
      const body = (await r.json()) as { preferences?: unknown };
      const p = body?.preferences;
      if (typeof p !== "object" || p === null || Array.isArray(p)) return;
      this.accept(p as AccountPreferences);
    } catch (e) {
      this.ports.log("Failed to load preferences:", e);
    }
  }

  private accept(p: AccountPreferences) {
    this.lastSaved = p;
    if (this.saving === 0) this.shown = this.lastSaved;
    this.loaded = true;
    this.changed();
  }

  /** Shows `prefs` at once and queues its PUT behind every earlier save. */
  save(prefs: AccountPreferences): Promise<void> {
    if (!this.loaded) return Promise.resolve();
    const before = this.shown;
    this.shown = prefs;
    this.saving++;
    this.changed();
    const run = async () => {
      try {
        if (this.ports.backend) {
          await this.ports.backend.save(prefs);
          this.lastSaved = prefs;
          return;
        }
        const token = await this.ports.token();
        if (!token) throw new Error("not signed in");
        const r = await apiFetch(this.ports.base, this.ports.fetch, "/preferences", {
          method: "PUT",
          token,
          body: { preferences: prefs },
        });
        if (!r.ok) throw new Error(`preferences save ${r.status}`);
        this.lastSaved = prefs;
      } catch (e) {
        this.ports.log("Failed to save preferences:", e);
        if (this.shown === prefs) {
          this.shown = this.lastSaved ?? before;
          this.changed();
        }
      } finally {
        this.saving--;
      }
    };
    this.chain = this.chain.then(run);
    return this.chain;
  }
}

/** The preference values the interface reads, with their defaults. */
export function readPreferences(p: AccountPreferences | null) {
  const v = p ?? {};
  const radius = v.searchRadius;
  const searchRadius: Record<string, "near" | "medium" | "wide"> = {};
  if (typeof radius === "object" && radius !== null && !Array.isArray(radius))
    for (const [k, t] of Object.entries(radius))
      if (t === "near" || t === "medium" || t === "wide") searchRadius[k] = t;
  return {
    units: v.units === "imperial" ? ("imperial" as const) : ("metric" as const),
    distanceMeasure: v.distanceMeasure === "straight" ? ("straight" as const) : ("route" as const),
    distanceDisplay:
      v.distanceDisplay === "driveTime" || v.distanceDisplay === "walkTime"
        ? (v.distanceDisplay as "driveTime" | "walkTime")
        : ("distance" as const),
    metricKm: v.metricKm === true,
    searchRadius,
  };
}
