// Addresses of edited images that could not be downloaded, kept so that the
// next click on the same transform downloads again instead of paying for a
// new edit. The whole table lives in web storage and is written after every
// change; it is read once, when the main view mounts.
import type { KeyValueStorage } from "../../domain/settings";

export const PENDING_RESULTS_KEY = "velmorant_pending_results";
/** The service keeps its result addresses for an hour; ours lapse a little earlier. */
export const PENDING_KEEP_MS = 3300 * 1000;

export interface PendingResult {
  url: string;
  until: number;
}

export interface PendingPorts {
  storage: KeyValueStorage | null;
  now(): number;
  /** Entries whose address is no longer acceptable are dropped when read. */
  allowed(url: string): boolean;
  log?(...a: unknown[]): void;
}

export class PendingResults {
  private table = new Map<string, PendingResult>();

  constructor(private readonly ports: PendingPorts) {}

  /** Reads the stored table: only live entries with a text address on an allowed host survive. */
  load() {
    this.table.clear();
    let raw: string | null = null;
    try {
      raw = this.ports.storage?.getItem(PENDING_RESULTS_KEY) ?? null;
    } catch {
      raw = null;
    }
    if (raw === null) return;
    let v: unknown;
    try {
      v = JSON.parse(raw);
    } catch {
      return;
    }
    if (typeof v !== "object" || v === null || Array.isArray(v)) return;
    const now = this.ports.now();
    for (const [key, e] of Object.entries(v as Record<string, unknown>)) {
      if (typeof e !== "object" || e === null) continue;
      const { url, until } = e as { url?: unknown; until?: unknown };
      if (typeof url !== "string" || typeof until !== "number" || !(until > now)) continue;
      if (!this.ports.allowed(url)) {
        this.ports.log?.("[Edit] A kept result address on a host that is not allowed was dropped");
        continue;
      }
      this.table.set(key, { url, until });
    }
  }

  /** The live entry for the key; an expired one is removed. */
  get(key: string): PendingResult | null {
    const e = this.table.get(key);
    if (!e) return null;
    if (e.until <= this.ports.now()) {
      this.remove(key);
      return null;
    }
    return e;
  }

  put(key: string, url: string) {
    this.table.set(key, { url, until: this.ports.now() + PENDING_KEEP_MS });
    this.save();
  }

  remove(key: string) {
    if (this.table.delete(key)) this.save();
  }

  private save() {
    try {
      this.ports.storage?.setItem(PENDING_RESULTS_KEY, JSON.stringify(Object.fromEntries(this.table)));
    } catch (e) {
      this.ports.log?.("[Edit] Keeping the result addresses failed:", e);
    }
  }
}
