// Test builds record the interface's own command calls and console lines so
// the end-to-end tests can read them through WebDriver: the bridge object is
// frozen, so a test cannot wrap its `invoke` itself.
import type { CommandName, Invoke } from "../../platform/commands";

export interface CommandCall {
  name: string;
  args: Record<string, unknown>;
  /** Milliseconds since the page loaded. */
  start: number;
  end: number | null;
  ok: boolean | null;
  /** The answer, with long texts (images) cut to their first 120 characters. */
  answer?: unknown;
  error?: string;
}

const LONG = 120;

function shorten(v: unknown, depth = 0): unknown {
  if (typeof v === "string") return v.length > LONG ? `${v.slice(0, LONG)}…(${v.length})` : v;
  if (depth > 4 || v === null || typeof v !== "object") return v;
  if (Array.isArray(v)) return v.map((x) => shorten(x, depth + 1));
  return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, shorten(x, depth + 1)]));
}

/** Wraps `invoke` so every call lands in `record` when it starts and again when it answers. */
export function recordingInvoke(invoke: Invoke, record: CommandCall[], now: () => number): Invoke {
  return async <T,>(cmd: CommandName, args: Record<string, unknown> = {}) => {
    const entry: CommandCall = { name: cmd, args: shorten(args) as Record<string, unknown>, start: now(), end: null, ok: null };
    record.push(entry);
    try {
      const v = await invoke<T>(cmd, args);
      entry.end = now();
      entry.ok = true;
      // A secret stays out of the record.
      entry.answer = cmd === "georef_token" && v !== null ? "(withheld)" : shorten(v);
      return v;
    } catch (e) {
      entry.end = now();
      entry.ok = false;
      entry.error = String(e);
      throw e;
    }
  };
}

declare global {
  interface Window {
    __velmorantCommands?: CommandCall[];
    __velmorantConsole?: string[];
  }
}

/** The page's record (test builds only); null elsewhere, so nothing is kept. */
export function installTestRecord(testBuild: boolean, target: Window = window): CommandCall[] | null {
  if (!testBuild) return null;
  if (!target.__velmorantCommands) {
    target.__velmorantCommands = [];
    const lines: string[] = [];
    target.__velmorantConsole = lines;
    const con = (target as unknown as { console: Console }).console;
    for (const level of ["log", "info", "warn", "error"] as const) {
      const orig = con[level].bind(con);
      con[level] = (...a: unknown[]) => {
        lines.push(a.map((x) => (typeof x === "string" ? x : x instanceof Error ? String(x) : safeJson(x))).join(" "));
        orig(...a);
      };
    }
  }
  return target.__velmorantCommands;
}

function safeJson(v: unknown): string {
  try {
    return JSON.stringify(v) ?? String(v);
  } catch {
    return String(v);
  }
}

/** What test builds expose to the end-to-end tests besides the records. */
export interface TestHooks {
  /** The shared stores (getState/setState), to set up states no flow reaches yet. */
  stores: Record<string, { getState(): unknown; setState(patch: unknown): void }>;
  [k: string]: unknown;
}

declare global {
  interface Window {
    __velmorantTest?: TestHooks;
  }
}

export function installTestHooks(testBuild: boolean, hooks: TestHooks, target: Window = window) {
  if (testBuild) target.__velmorantTest = hooks;
}
