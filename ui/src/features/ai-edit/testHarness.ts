// Test stand-ins for the edit runner: scripted native commands, a scripted
// edit service and object storage, and a record of every call in order.
// Not used by the application.
import { useAiEdits } from "../../state/aiEdits";
import type { AiResult } from "../sidecars";
import { PendingResults } from "./pending";
import { createEditRunner, type EditPorts } from "./runner";

export const SHOWN = "/shoot/DJI_0001.JPG";
export const STORAGE = "https://edits.example";

/** A body that passes as an edited image. */
export function jpegBytes(size = 60_000): Uint8Array {
  const b = new Uint8Array(size);
  b[0] = 0xff;
  b[1] = 0xd8;
  return b;
}

export const RESULT_B64 = "RESULT";

export interface ServiceAnswer {
  status?: number;
  body?: unknown;
  /** Never answers (until aborted). */
  hang?: boolean;
}

export function memoryStorage(init: Record<string, string> = {}) {
  const m = new Map(Object.entries(init));
  return {
    map: m,
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => void m.set(k, v),
    removeItem: (k: string) => void m.delete(k),
  };
}

function hanging(signal: AbortSignal): Promise<never> {
  return new Promise((_, reject) => signal.addEventListener("abort", () => reject(new Error("aborted"))));
}

export function harness(o: { storage?: ReturnType<typeof memoryStorage> } = {}) {
  const calls: string[] = [];
  const applied: Array<{ path: string; result: AiResult }> = [];
  const messages: Array<string | null> = [];
  const warnings: string[] = [];
  const notices: string[] = [];
  const logs: string[] = [];
  const versions = new Map<string, string>();
  const s = {
    shown: SHOWN as string | null,
    gen: 1,
    awaiting: new Set<string>(),
    sample: false,
    token: "tok" as string | null,
    stored: new Map<string, string>(),
    existing: new Set<string>(),
    service: [] as ServiceAnswer[],
    /** Answers for each download, in order; a number is a status with an empty body. */
    downloads: [] as Array<Uint8Array | number | "hang">,
    compositeFails: 0,
    saveFails: false,
    applyOk: true,
    compositeSeq: 0,
  };
  const storage = o.storage ?? memoryStorage();
  const clock = {
    now: () => Date.now(),
    setTimeout: (fn: () => void, ms: number) => setTimeout(fn, ms),
    clearTimeout: (h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>),
  };
  const allowed = (url: string) => url.startsWith(STORAGE + "/");
  const pending = new PendingResults({ storage, now: clock.now, allowed });
  pending.load();
  const ports: EditPorts = {
    commands: {
      buildEditProxy: async (p) => {
        calls.push("proxy");
        return `PROXY(${p})`;
      },
      compositeEdit: async (params) => {
        const src = "edit_jpeg_path" in params ? "path" : "base64";
        calls.push(`composite:${src}`);
        if (s.compositeFails > 0) {
          s.compositeFails--;
          throw new Error("alignment failed: " + "x".repeat(200));
        }
        return { cache_path: `/shoot/.velmorant/${params.action}-${++s.compositeSeq}.jpg`, mask_frac: 0.42, align_shift_px: 1.25 };
      },
      savePaidEditOrFail: async (stem, action, b64) => {
        calls.push("save");
        if (s.saveFails) throw new Error("disk full");
        s.stored.set(`${stem}/${action}`, b64);
        return null;
      },
      paidEditPath: async (stem, action) => {
        calls.push("stored?");
        return s.stored.has(`${stem}/${action}`) ? `/cache/${stem}-${action}.jpg` : null;
      },
      discardPaidEdit: async (stem, action) => {
        calls.push("discard");
        s.stored.delete(`${stem}/${action}`);
        return null;
      },
      pathExists: async (p) => {
        calls.push("exists?");
        return s.existing.has(p);
      },
    },
    clock,
    token: async () => {
      calls.push("token");
      return s.token;
    },
    generate: async (_action, _b64, _token, signal) => {
      calls.push("generate");
      const a = s.service.shift() ?? { body: { edited_b64: RESULT_B64 } };
      if (a.hang) return hanging(signal);
      return new Response(typeof a.body === "string" ? a.body : JSON.stringify(a.body ?? {}), { status: a.status ?? 200 });
    },
    download: async (_url, signal) => {
      calls.push("download");
      const d = s.downloads.shift() ?? jpegBytes();
      if (d === "hang") return hanging(signal);
      if (typeof d === "number") return new Response("", { status: d });
      return new Response(d as Uint8Array<ArrayBuffer>, { status: 200 });
    },
    resultUrlAllowed: allowed,
    pending,
    shown: () => s.shown,
    folderLoad: () => s.gen,
    awaitingSavedEdits: (p) => s.awaiting.has(p),
    editVersion: (p, a) => versions.get(`${p}/${a}`),
    forgetVersion: (p, a) => {
      calls.push("forget");
      versions.delete(`${p}/${a}`);
    },
    isSample: () => s.sample,
    apply: async (path, result) => {
      calls.push("apply");
      if (!s.applyOk) return false;
      applied.push({ path, result });
      return true;
    },
    say: (m) => void messages.push(m),
    warn: (m) => void warnings.push(m),
    notify: (m) => void notices.push(m),
    log: (...a) => void logs.push(a.map(String).join(" ")),
  };
  useAiEdits.setState({ inFlight: {}, batch: null });
  const runner = createEditRunner(ports);
  return {
    runner,
    ports,
    s,
    calls,
    applied,
    messages,
    warnings,
    notices,
    logs,
    versions,
    storage,
    pending,
    lastMessage: () => messages.filter((m) => m !== null).at(-1) ?? null,
  };
}
