// The interface's only way to the native side: commands, events, asset URLs
// for local files, dropped folders, and facts about the application.

/** What the shell installs in the app's top frame before any script runs. */
export interface NativeBridge {
  readonly version: string;
  readonly resourceDir: string;
  /** The application's cache folder, where it writes derived images and edit results. */
  readonly cacheDir: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<Envelope>;
  /** Calls an operation of a shell facility; the shell's allow-list decides. */
  facility(facility: string, op: string, args?: Record<string, unknown>): Promise<Envelope>;
  listen(event: string, handler: (e: ShellEvent<unknown>) => void): () => void;
  /** Asks the user whether the window closes although edits could not be saved; answers true when it closes. */
  closeQuestion?(folder: string, count: number): Promise<Envelope>;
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

/**
 * The window is closing while `count` photos hold edits that could not be
 * saved in `folder`: the shell asks the user. True when the window closes
 * (also when the shell cannot ask), false when it stays open.
 */
export async function askBeforeClosing(folder: string, count: number): Promise<boolean> {
  const b = window.__VELMORANT__;
  if (!b?.closeQuestion) return true;
  const envelope = await b.closeQuestion(folder, count);
  return envelope.ok ? envelope.value !== false : true;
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

/** The application's cache folder (XDG_CACHE_HOME/{identifier}). */
export async function cacheDir(): Promise<string> {
  return bridge().cacheDir;
}

/**
 * The nonce of this page load. Libraries that inject <style> elements must
 * carry it, or the content security policy drops their styles.
 */
export function cspNonce(): string | undefined {
  const meta = document.querySelector<HTMLMetaElement>('meta[name="csp-nonce"]');
  return meta?.content || undefined;
}

// ---- shell facilities -------------------------------------------------------

async function facility<T>(name: string, op: string, args: Record<string, unknown> = {}): Promise<T> {
  const envelope = await bridge().facility(name, op, args);
  if (envelope.ok) return envelope.value as T;
  throw envelope.error;
}

export interface MessageOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  okLabel?: string;
  cancelLabel?: string;
}

/** A native message box; with `buttons: "okCancel"` it answers whether OK was chosen. */
export function message(text: string, options: MessageOptions & { buttons?: "ok" | "okCancel" } = {}): Promise<boolean> {
  return facility<boolean>("dialog", "message", { message: text, ...options });
}

/** Yes / No: true for Yes. */
export function ask(text: string, options: MessageOptions = {}): Promise<boolean> {
  return facility<boolean>("dialog", "ask", { message: text, ...options });
}

/** OK / Cancel: true for OK. */
export function confirm(text: string, options: MessageOptions = {}): Promise<boolean> {
  return facility<boolean>("dialog", "confirm", { message: text, ...options });
}

/** Hands a mailto:, tel:, http: or https: URL to the system; others are refused. */
export function openUrl(url: string): Promise<void> {
  return facility<void>("opener", "open_url", { url });
}

/** Shows a file in its folder in the file manager. */
export function revealItemInDir(path: string): Promise<void> {
  return facility<void>("opener", "reveal_item_in_dir", { path });
}

/** Ends the app and starts the installed program again. */
export function relaunch(): Promise<void> {
  return facility<void>("process", "restart");
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

let nextChannel = 1;

/** An update the release manifest offers. */
export class Update {
  constructor(
    readonly rid: number,
    readonly version: string,
    readonly currentVersion: string,
    readonly date: string,
    readonly body: string,
  ) {}

  /**
   * Downloads the package, checks its signature and replaces the installed
   * program; progress arrives as Started, Progress… and Finished.
   */
  async downloadAndInstall(onEvent?: (e: DownloadEvent) => void): Promise<void> {
    const channel = `velmorant://updater/${nextChannel++}`;
    const off = await listen<DownloadEvent>(channel, (e) => onEvent?.(e.payload));
    try {
      await facility<void>("updater", "download_and_install", { rid: this.rid, channel });
    } finally {
      off();
    }
  }
}

/** Asks the update feed; null when no newer version is offered. */
export async function checkUpdate(): Promise<Update | null> {
  const r = await facility<{ rid: number; version: string; currentVersion: string; date: string; body: string } | null>(
    "updater",
    "check",
  );
  return r ? new Update(r.rid, r.version, r.currentVersion, r.date, r.body) : null;
}

/** A key-value store in the application's data folder; every change is saved at once. */
export class Store {
  private constructor(private readonly rid: number) {}

  static async load(name: string): Promise<Store> {
    return new Store(await facility<number>("store", "load", { path: name }));
  }

  async get<T>(key: string): Promise<T | undefined> {
    const [value, exists] = await facility<[unknown, boolean]>("store", "get", { rid: this.rid, key });
    return exists ? (value as T) : undefined;
  }

  set(key: string, value: unknown): Promise<void> {
    return facility<void>("store", "set", { rid: this.rid, key, value });
  }

  delete(key: string): Promise<boolean> {
    return facility<boolean>("store", "delete", { rid: this.rid, key });
  }
}

function toBase64(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

function fromBase64(text: string): Uint8Array {
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

export interface HttpInit {
  method?: string;
  headers?: Record<string, string>;
  body?: string | Uint8Array;
}

export interface HttpResponse {
  status: number;
  statusText: string;
  url: string;
  ok: boolean;
  headers: [string, string][];
  header(name: string): string | null;
  bytes(): Uint8Array;
  text(): string;
  json<T = unknown>(): T;
}

/**
 * A request through the shell's HTTP client (for hosts the page may not reach
 * itself); only URLs in the client's scope leave the machine.
 */
export async function httpFetch(url: string, init: HttpInit = {}): Promise<HttpResponse> {
  const body =
    init.body === undefined
      ? undefined
      : toBase64(typeof init.body === "string" ? new TextEncoder().encode(init.body) : init.body);
  const rid = await facility<number>("http", "fetch", {
    url,
    method: init.method ?? "GET",
    headers: Object.entries(init.headers ?? {}),
    ...(body === undefined ? {} : { body }),
  });
  const head = await facility<{ status: number; statusText: string; url: string; headers: [string, string][] }>(
    "http",
    "fetch_send",
    { rid },
  );
  const bytes = fromBase64(await facility<string>("http", "fetch_read_body", { rid }));
  const text = () => new TextDecoder().decode(bytes);
  return {
    ...head,
    ok: head.status >= 200 && head.status < 300,
    header: (name) => head.headers.find(([k]) => k.toLowerCase() === name.toLowerCase())?.[1] ?? null,
    bytes: () => bytes,
    text,
    json: <T,>() => JSON.parse(text()) as T,
  };
}

/** The account service's sign-in: its key, and the header that carries the session. */
export const account = {
  initialize: () => facility<{ publishableKey: string }>("account", "initialize"),
  getAuthorizationHeader: () => facility<string | null>("account", "get_authorization_header"),
  setAuthorizationHeader: (value: string | null) => facility<void>("account", "set_authorization_header", { value }),
};
