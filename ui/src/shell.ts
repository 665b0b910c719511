// The interface's only way to the native side: commands, events, asset URLs
// for local files, dropped folders, and facts about the application.

/** What the shell installs in the app's top frame before any script runs. */
export interface NativeBridge {
  readonly version: string;
  readonly resourceDir: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<Envelope>;
  listen(event: string, handler: (e: ShellEvent<unknown>) => void): () => void;
}

type Envelope = { ok: true; value: unknown } | { ok: false; error: string };

export interface ShellEvent<T> {
  event: string;
  payload: T;
}

/** Payloads of the native events the interface listens to. */
export interface EventPayloads {
  hires_ready: { items: { path: string; cachePath: string }[] };
  export_progress: { done: number; total: number; phase?: string };
}

export interface DragDropEvent {
  type: "drop";
  paths: string[];
}

const DROP_EVENT = "velmorant://drag-drop";

declare global {
  interface Window {
    __VELMORANT__?: NativeBridge;
  }
}

function bridge(): NativeBridge {
  const b = window.__VELMORANT__;
  if (!b) throw new Error("the native shell is not available");
  return b;
}

/**
 * Calls a native command. Resolves with its JSON answer (null for nothing) and
 * rejects with the command's error text, a plain string.
 */
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const envelope = await bridge().invoke(cmd, args);
  if (envelope.ok) return envelope.value as T;
  throw envelope.error;
}

/** Subscribes to a native event; the promise gives the function that unsubscribes. */
export function listen<K extends keyof EventPayloads>(
  event: K,
  handler: (e: ShellEvent<EventPayloads[K]>) => void,
): Promise<() => void>;
export function listen<T>(event: string, handler: (e: ShellEvent<T>) => void): Promise<() => void>;
export function listen(event: string, handler: (e: ShellEvent<unknown>) => void): Promise<() => void> {
  try {
    return Promise.resolve(bridge().listen(event, handler));
  } catch (e) {
    return Promise.reject(e);
  }
}

/** Folders and files dropped on the window, with their paths. */
export function onDragDrop(handler: (e: DragDropEvent) => void): Promise<() => void> {
  return listen<DragDropEvent>(DROP_EVENT, (e) => {
    if (e.payload.type === "drop" && e.payload.paths.length > 0) handler(e.payload);
  });
}

/** The URL under which the web view loads a local file (its folder must be granted). */
export function convertFileSrc(path: string): string {
  return "asset://localhost/" + encodeURIComponent(path);
}

export async function getVersion(): Promise<string> {
  return bridge().version;
}

/** The folder that holds the application's bundled resources. */
export async function resourceDir(): Promise<string> {
  return bridge().resourceDir;
}

/**
 * The nonce of this page load. Libraries that inject <style> elements must
 * carry it, or the content security policy drops their styles.
 */
export function cspNonce(): string | undefined {
  const meta = document.querySelector<HTMLMetaElement>('meta[name="csp-nonce"]');
  return meta?.content || undefined;
}
