// The photos' content identity (SHA-256, size, modification time), asked of
// the native hashing command in chunks of eight, one chunk at a time. Results
// are kept for the session; a foreground request goes before the background
// ones, and a cancelled request leaves the queue of the paths only it wanted.
import type { FileIdentity } from "../../../platform/commands";
import type { ContentIdentity } from "../document";

export const HASH_CHUNK = 8;

export type IdentityResult = ({ ok: true } & ContentIdentity) | { ok: false; error: string };

export interface ResolveOptions {
  priority?: "background" | "foreground";
  signal?: AbortSignal;
  onProgress?(done: number, total: number): void;
}

const HASH = /^sha256:[0-9a-f]{64}$/;

export function identityOf(item: FileIdentity | undefined): IdentityResult {
  if (!item) return { ok: false, error: "No answer for this file" };
  if (typeof item.sha256 !== "string" || !HASH.test(item.sha256))
    return { ok: false, error: typeof item.error === "string" && item.error !== "" ? item.error : "The file's hash is malformed" };
  const ms = typeof item.modified_ms === "number" && Number.isFinite(item.modified_ms) ? item.modified_ms : null;
  return {
    ok: true,
    sha256: item.sha256,
    fileSize: typeof item.file_size === "number" ? item.file_size : 0,
    modifiedAt: ms === null ? "" : new Date(ms).toISOString(),
  };
}

interface Waiter {
  paths: Set<string>;
  settle(): void;
}

export function createIdentityResolver(hashBatch: (paths: string[]) => Promise<FileIdentity[]>) {
  const results = new Map<string, IdentityResult>();
  const queue: string[] = [];
  const waiters = new Set<Waiter>();
  let running = false;

  const wanted = (p: string) => [...waiters].some((w) => w.paths.has(p));

  async function pump() {
    if (running) return;
    running = true;
    try {
      while (queue.length > 0) {
        const chunk = queue.splice(0, HASH_CHUNK);
        let answer: Map<string, IdentityResult>;
        try {
          const items = await hashBatch(chunk);
          const byPath = new Map((Array.isArray(items) ? items : []).map((i) => [i?.path, i] as const));
          answer = new Map(chunk.map((p) => [p, identityOf(byPath.get(p))]));
        } catch (e) {
          const msg = e instanceof Error ? e.message : String(e);
          answer = new Map(chunk.map((p) => [p, { ok: false, error: `Could not hash the files: ${msg}` } as const]));
        }
        for (const [p, r] of answer) results.set(p, r);
        for (const w of [...waiters]) w.settle();
      }
    } finally {
      running = false;
    }
  }

  function resolve(paths: readonly string[], opts: ResolveOptions = {}): Promise<Map<string, IdentityResult>> {
    const unique = [...new Set(paths)];
    const out = new Map<string, IdentityResult>();
    const missing = new Set<string>();
    for (const p of unique) {
      const r = results.get(p);
      if (r) out.set(p, r);
      else missing.add(p);
    }
    const total = unique.length;
    if (missing.size === 0 || opts.signal?.aborted) {
      for (const p of missing) out.set(p, { ok: false, error: "Cancelled" });
      return Promise.resolve(out);
    }
    const fresh = [...missing].filter((p) => !queue.includes(p));
    if (opts.priority === "background") queue.push(...fresh);
    else {
      // Foreground: its paths (queued already or not) go to the front in their order.
      const mine = [...missing];
      for (const p of mine) {
        const i = queue.indexOf(p);
        if (i >= 0) queue.splice(i, 1);
      }
      queue.unshift(...mine);
    }
    return new Promise((done) => {
      let lastDone = out.size;
      const w: Waiter = {
        paths: missing,
        settle() {
          for (const p of [...missing]) {
            const r = results.get(p);
            if (r) {
              out.set(p, r);
              missing.delete(p);
            }
          }
          if (out.size !== lastDone) {
            lastDone = out.size;
            opts.onProgress?.(out.size, total);
          }
          if (missing.size === 0) finish();
        },
      };
      const onAbort = () => {
        for (const p of missing) out.set(p, { ok: false, error: "Cancelled" });
        finish();
        for (const p of [...missing]) {
          if (wanted(p)) continue;
          const i = queue.indexOf(p);
          if (i >= 0) queue.splice(i, 1);
        }
        missing.clear();
      };
      function finish() {
        waiters.delete(w);
        opts.signal?.removeEventListener("abort", onAbort);
        done(out);
      }
      waiters.add(w);
      opts.signal?.addEventListener("abort", onAbort);
      void pump();
    });
  }

  /** The result already held for a path. */
  function known(path: string): IdentityResult | undefined {
    return results.get(path);
  }

  return { resolve, known };
}

export type IdentityResolver = ReturnType<typeof createIdentityResolver>;
