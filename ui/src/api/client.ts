// The maker's web API: base URL, the headers every request carries, and the
// per-operation client record handed to the place, travel-time and edit calls.

/** Sent as "X-Velmorant-Core" by this interface build. */
export const CORE_VERSION = "0.2.0";
/** The built-in base: the maker's site and the fixed path "/api". */
export const DEFAULT_API_BASE = "https://velmorant.app/api";

function isLoopbackHost(host: string): boolean {
  return host === "127.0.0.1" || host === "localhost" || host === "[::1]";
}

/**
 * The base URL for this run: the stored one when it is https (or http on
 * loopback in test builds), else the built-in one. The session token never
 * travels over plain http to another host.
 */
export function resolveApiBase(stored: string | null, opts: { testBuild: boolean }): string {
  if (!stored) return DEFAULT_API_BASE;
  let url: URL;
  try {
    url = new URL(stored);
  } catch {
    return DEFAULT_API_BASE;
  }
  if (url.protocol === "https:") return stored;
  if (url.protocol === "http:" && opts.testBuild && isLoopbackHost(url.hostname)) return stored;
  return DEFAULT_API_BASE;
}

let applicationVersion: string | null = null;

/** The shell's version answer, once it has arrived ("unknown" is used until then). */
export function setApplicationVersion(v: string | null) {
  applicationVersion = v;
}

export function getApplicationVersion(): string | null {
  return applicationVersion;
}

export function appHeaders(): Record<string, string> {
  return {
    "X-Velmorant-App": `desktop/${applicationVersion ?? "unknown"}`,
    "X-Velmorant-Core": CORE_VERSION,
  };
}

/** An abort signal that fires after `ms`. */
export function timeoutSignal(ms: number): AbortSignal {
  if (typeof AbortSignal.timeout === "function") return AbortSignal.timeout(ms);
  const c = new AbortController();
  setTimeout(() => c.abort(new DOMException("The operation timed out.", "TimeoutError")), ms);
  return c.signal;
}

export interface ApiClient {
  base: string;
  fetch: typeof fetch;
  /** The app headers, plus "Authorization" when a token is at hand. */
  headers(): Promise<Record<string, string>>;
  timeout(ms: number): AbortSignal;
}

export function makeApiClient(
  base: string,
  fetchFn: typeof fetch,
  token: () => Promise<string | null>,
  timeout: (ms: number) => AbortSignal = timeoutSignal,
): ApiClient {
  return {
    base,
    fetch: fetchFn,
    async headers() {
      const t = await token().catch(() => null);
      return t ? { ...appHeaders(), Authorization: `Bearer ${t}` } : appHeaders();
    },
    timeout,
  };
}

export interface RequestOptions {
  method?: "GET" | "POST" | "PUT";
  /** Sent as JSON with its content type. */
  body?: unknown;
  /** The bearer token; omitted when null. */
  token?: string | null;
  timeoutMs?: number;
  query?: Record<string, string | number | undefined>;
  /** Sets the JSON content type even without a body. */
  json?: boolean;
}

export function withQuery(path: string, query?: RequestOptions["query"]): string {
  if (!query) return path;
  const q = new URLSearchParams();
  for (const [k, v] of Object.entries(query)) if (v !== undefined) q.set(k, String(v));
  const s = q.toString();
  return s ? `${path}?${s}` : path;
}

/** One request to the web API with the app headers and an optional time-out. */
export function apiFetch(
  base: string,
  fetchFn: typeof fetch,
  path: string,
  opts: RequestOptions = {},
  timeout: (ms: number) => AbortSignal = timeoutSignal,
): Promise<Response> {
  const headers: Record<string, string> = appHeaders();
  if (opts.token) headers.Authorization = `Bearer ${opts.token}`;
  if (opts.body !== undefined || opts.json) headers["Content-Type"] = "application/json";
  const init: RequestInit = { method: opts.method ?? "GET", headers };
  if (opts.body !== undefined) init.body = JSON.stringify(opts.body);
  if (opts.timeoutMs !== undefined) init.signal = timeout(opts.timeoutMs);
  return fetchFn(base + withQuery(path, opts.query), init);
}

/** The JSON body of a 2xx answer; throws with the status otherwise. */
export async function jsonOf(r: Response, what: string): Promise<unknown> {
  if (!r.ok) throw new Error(`${what} ${r.status}`);
  return (await r.json()) as unknown;
}
