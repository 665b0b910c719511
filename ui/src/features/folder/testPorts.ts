// Test doubles for the folder flows: a command layer whose answers the test
// gives by hand, a clock the test moves, and a storage in memory.
import { commands, type Invoke } from "../../platform/commands";
import type { KeyValueStorage } from "../../domain/settings";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { useDialogs } from "../../state/dialogs";
import { useFolderOpening } from "../../state/folderOpening";
import type { FolderPorts } from "./ports";
import { useChooser, useNavigator } from "./store";
import { THUMB_SIZE_DEFAULT } from "./chooserModel";

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
  settled: boolean;
  resolve(v: unknown): void;
  reject(e: unknown): void;
}

/** Answers a call at once (a value), or holds it for the test (`HOLD`). */
export const HOLD = Symbol("hold");
export type Responder = (args: Record<string, unknown>) => unknown;

export function fakeNative(responders: Record<string, Responder> = {}) {
  const calls: Call[] = [];
  const invoke: Invoke = <T,>(cmd: string, args: Record<string, unknown> = {}) =>
    new Promise<T>((resolve, reject) => {
      const call: Call = {
        cmd,
        args,
        settled: false,
        resolve: (v) => {
          call.settled = true;
          resolve(v as T);
        },
        reject: (e) => {
          call.settled = true;
          reject(e);
        },
      };
      calls.push(call);
      const r = responders[cmd];
      if (!r) return;
      try {
        const v = r(args);
        if (v !== HOLD) call.resolve(v);
      } catch (e) {
        call.reject(e);
      }
    });
  const of = (cmd: string) => calls.filter((c) => c.cmd === cmd);
  return {
    calls,
    responders,
    commands: commands(invoke),
    of,
    pending: (cmd: string) => of(cmd).filter((c) => !c.settled),
  };
}

export function fakeClock() {
  let now = 0;
  let seq = 0;
  const timers = new Map<number, { at: number; fn: () => void }>();
  return {
    now: () => now,
    setTimeout(fn: () => void, ms: number) {
      timers.set(++seq, { at: now + ms, fn });
      return seq;
    },
    clearTimeout(h: unknown) {
      timers.delete(h as number);
    },
    pending: () => timers.size,
    async advance(ms: number) {
      const end = now + ms;
      for (;;) {
        const due = [...timers].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].fn();
        await flush();
      }
      now = end;
    },
  };
}

export function memoryStorage(init: Record<string, string> = {}): KeyValueStorage & { data: Map<string, string> } {
  const data = new Map(Object.entries(init));
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, v),
    removeItem: (k) => void data.delete(k),
  };
}

/** Lets every pending promise chain run (no timers involved). */
export async function flush() {
  for (let i = 0; i < 5; i++) await new Promise<void>((r) => setImmediate(r));
}

export function testPorts(native: ReturnType<typeof fakeNative>, over: Partial<FolderPorts> = {}) {
  const clock = fakeClock();
  const logs: unknown[][] = [];
  const events: [string, Record<string, unknown>][] = [];
  const storage = memoryStorage();
  const ports: FolderPorts = {
    commands: native.commands,
    storage,
    now: clock.now,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    assetUrl: (p) => `asset://localhost/${encodeURIComponent(p)}`,
    log: (...a) => void logs.push(a),
    track: (e, p) => void events.push([e, p]),
    ...over,
  };
  return { ports, clock, logs, events, storage };
}

/** Every shared store back to its start. */
export function resetStores() {
  usePhotos.setState({ photos: [], folderLoad: 0 });
  useProject.setState({
    folder: null,
    opening: false,
    ready: false,
    partial: false,
    edits: {},
    places: [],
    selected: [],
    shown: null,
    sort: { key: "name", dir: "asc" },
    activeTab: "edit",
  });
  useDialogs.setState({ chooser: null, exportDialog: false, folderQuestion: false, others: {} });
  useFolderOpening.setState({ busy: false, reopenMessage: null, error: null });
  useChooser.setState({ request: 0, path: null, listing: false, photos: [], edited: new Set(), scanFailed: false, filter: "all", ticked: new Set(), lastClicked: null, size: THUMB_SIZE_DEFAULT });
  useNavigator.setState({ roots: null, children: {}, expanded: {}, loading: {}, panelShown: false });
}
