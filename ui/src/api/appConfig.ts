// The web API's application flags, cached for five minutes for the export
// reader; one request at a time, shared by every caller while it runs.
import { apiFetch, timeoutSignal } from "./client";

export interface AppConfigFlags {
  sha256Identity: boolean;
  georefAutoAlign: boolean;
}

export const DEFAULT_APP_CONFIG: AppConfigFlags = { sha256Identity: false, georefAutoAlign: false };
export const APP_CONFIG_TTL_MS = 300_000;

export function appConfigFlags(body: unknown): AppConfigFlags | null {
  if (typeof body !== "object" || body === null || Array.isArray(body)) return null;
  const b = body as Record<string, unknown>;
  return { sha256Identity: b.desktop_sha256_identity === true, georefAutoAlign: b.georef_auto_align === true };
}

export class AppConfigCache {
  private last: { flags: AppConfigFlags; at: number } | null = null;
  private pending: Promise<AppConfigFlags> | null = null;

  constructor(
    private readonly base: string,
    private readonly fetchFn: typeof fetch,
    private readonly isOffline: () => boolean,
    private readonly now: () => number = () => Date.now(),
    private readonly timeout: (ms: number) => AbortSignal = timeoutSignal,
  ) {}

  read(): Promise<AppConfigFlags> {
    if (this.last && this.now() - this.last.at < APP_CONFIG_TTL_MS) return Promise.resolve(this.last.flags);
    const fallback = () => this.last?.flags ?? DEFAULT_APP_CONFIG;
    if (this.isOffline()) return Promise.resolve(fallback());
    if (this.pending) return this.pending;
    this.pending = (async () => {
      try {
        const r = await apiFetch(this.base, this.fetchFn, "/app-config", { timeoutMs: 10_000 }, this.timeout);
        if (!r.ok) return fallback();
        const flags = appConfigFlags(await r.json());
        if (!flags) return fallback();
        this.last = { flags, at: this.now() };
        return flags;
      } catch {
        return fallback();
      } finally {
        this.pending = null;
      }
    })();
    return this.pending;
  }
}

/** The georeferencing auto-align's own read: at most once per run, any failure is false. */
export function georefAutoAlignReader(base: string, fetchFn: typeof fetch): () => Promise<boolean> {
  let once: Promise<boolean> | null = null;
  return () =>
    (once ??= apiFetch(base, fetchFn, "/app-config")
      .then(async (r) => (r.ok ? appConfigFlags(await r.json())?.georefAutoAlign === true : false))
      .catch(() => false));
}
