// Loopback HTTP services for tests: real servers on 127.0.0.1 standing in for
// the maker's web API, the connectivity-probe hosts, the update feed and the
// account service. Nothing here contacts an outside host.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { autocompleteFromTable, detailsFromTable, travelTimes } from "./fakePlaces";
import { folderAddressFake } from "./fakeFolderAddress";
import { sampleAutocomplete, sampleDetails, sampleNearby } from "./fakeSample";
import type { LoggedRequest, RouteAnswer } from "./routes";

export type { LoggedRequest, RouteAnswer };

/** How one route answers instead of its default. */
export interface Scenario {
  status?: number;
  /** Sent as is: use it for bodies that are not JSON. */
  raw?: string;
  body?: unknown;
  /** Milliseconds before answering; "hang" never answers (until the server closes). */
  delayMs?: number | "hang";
  /** Drops the connection without an answer. */
  destroy?: boolean;
}

type Handler = (req: LoggedRequest) => RouteAnswer | Promise<RouteAnswer>;

export class LoopbackService {
  readonly log: LoggedRequest[] = [];
  private readonly scenarios = new Map<string, Scenario | Scenario[]>();
  private readonly routes = new Map<string, Handler>();
  private readonly hanging = new Set<ServerResponse>();
  private server: Server | null = null;
  port = 0;

  constructor(private readonly prefix = "") {}

  get origin() {
    return `http://127.0.0.1:${this.port}`;
  }

  /** The base URL clients are given (origin plus the service's path prefix). */
  get base() {
    return this.origin + this.prefix;
  }

  route(method: string, path: string, h: Handler) {
    this.routes.set(`${method} ${this.prefix}${path}`, h);
    return this;
  }

  /** A scenario for "METHOD /path" (a list is used one entry per request, the last one repeating). */
  set(key: string, s: Scenario | Scenario[] | null) {
    const [method, path] = key.split(" ");
    const k = `${method} ${this.prefix}${path}`;
    if (s === null) this.scenarios.delete(k);
    else this.scenarios.set(k, s);
  }

  requests(key: string): LoggedRequest[] {
    const [method, path] = key.split(" ");
    return this.log.filter((r) => r.method === method && r.path === this.prefix + path);
  }

  async start(port = 0): Promise<this> {
    this.server = createServer((req, res) => void this.handle(req, res));
    await new Promise<void>((resolve, reject) => {
      this.server!.once("error", reject);
      this.server!.listen(port, "127.0.0.1", () => resolve());
    });
    this.port = (this.server.address() as AddressInfo).port;
    return this;
  }

  /** Stops answering; `start(this.port)` brings it back on the same port. */
  async stop(): Promise<void> {
    for (const r of this.hanging) r.destroy();
    this.hanging.clear();
    const s = this.server;
    this.server = null;
    if (!s) return;
    s.closeAllConnections();
    await new Promise<void>((resolve) => s.close(() => resolve()));
  }

  private async handle(req: IncomingMessage, res: ServerResponse) {
    const chunks: Buffer[] = [];
    for await (const c of req) chunks.push(c as Buffer);
    const rawBody = Buffer.concat(chunks).toString("utf8");
    const url = new URL(req.url ?? "/", "http://127.0.0.1");
    let body: unknown = undefined;
    try {
      body = rawBody ? JSON.parse(rawBody) : undefined;
    } catch {
      body = undefined;
    }
    const headers: Record<string, string> = {};
    for (const [k, v] of Object.entries(req.headers)) if (typeof v === "string") headers[k] = v;
    const logged: LoggedRequest = {
      method: req.method ?? "GET",
      path: url.pathname,
      query: Object.fromEntries(url.searchParams),
      headers,
      body,
      rawBody,
    };
    this.log.push(logged);
    // The page's requests carry Authorization, a JSON type and the app
    // headers, so the web view asks first; every route may be asked.
    if (logged.method === "OPTIONS") {
      res.writeHead(204, {
        "Access-Control-Allow-Origin": "*",
        "Access-Control-Allow-Methods": "GET, POST, PUT, DELETE, OPTIONS",
        "Access-Control-Allow-Headers": req.headers["access-control-request-headers"] ?? "*",
        "Access-Control-Max-Age": "600",
      });
      res.end();
      return;
    }
    const key = `${logged.method} ${logged.path}`;
    const sc = this.scenarios.get(key);
    let s: Scenario | undefined;
    if (Array.isArray(sc)) s = sc.length > 1 ? sc.shift() : sc[0];
    else s = sc;
    if (s?.delayMs === "hang") {
      this.hanging.add(res);
      return;
    }
    if (s?.delayMs) await new Promise((r) => setTimeout(r, s!.delayMs as number));
    if (s?.destroy) {
      res.destroy();
      return;
    }
    const route = this.routes.get(key);
    const base: RouteAnswer = route ? await route(logged) : { status: 404, body: { error: "not found" } };
    const status = s?.status ?? base.status;
    if (base.bytes && !s) {
      res.writeHead(status, { "Content-Type": base.contentType ?? "application/octet-stream", "Access-Control-Allow-Origin": "*" });
      res.end(base.bytes);
      return;
    }
    const text = s?.raw ?? JSON.stringify(s && "body" in s ? s.body : base.body ?? null);
    res.writeHead(status, { "Content-Type": "application/json", "Access-Control-Allow-Origin": "*" });
    res.end(status === 204 ? undefined : text);
  }
}

/**
 * The maker's web API under "/api" with plausible answers for every endpoint
 * the interface uses; the places and travel times come from fakePlaces.ts,
 * and those around the walkthrough's sample photo from fakeSample.ts.
 */
export function fakeWebApi(): LoopbackService & { folderAddress: ReturnType<typeof folderAddressFake> } {
  const api = Object.assign(new LoopbackService("/api"), { folderAddress: folderAddressFake() });
  let saved: Record<string, unknown> = { units: "metric" };
  let exports = 0;
  api
    .route("GET", "/app-config", () => ({ status: 200, body: { desktop_sha256_identity: true, georef_auto_align: false } }))
    .route("GET", "/preferences", () => ({ status: 200, body: { preferences: saved } }))
    .route("PUT", "/preferences", (r) => {
      const p = (r.body as { preferences?: unknown })?.preferences;
      if (typeof p !== "object" || p === null) return { status: 400, body: { error: "bad preferences" } };
      saved = p as Record<string, unknown>;
      return { status: 200, body: { ok: true } };
    })
    .route("GET", "/places/autocomplete", (r) => autocompleteFromTable(r) ?? sampleAutocomplete(r) ?? {
      status: 200,
      body: {
        predictions: [
          { place_id: "p-far", description: "12a/3 Far St, Town", distance_meters: 900 },
          { place_id: "p-none", main_text: "No Distance Rd", secondary_text: "Town", description: "No Distance Rd, Town" },
          { place_id: "p-near", main_text: `${r.query.input} Near`, secondary_text: "Town", distanceMeters: 100 },
        ],
      },
    })
    .route("GET", "/places/details", (r) => detailsFromTable(r) ?? sampleDetails(r) ?? {
      status: 200,
      body: { lat: -33.8, lon: 151.2, name: `Place ${r.query.place_id}`, address: "1 Main St" },
    })
    .route("POST", "/places/resolve-address", api.folderAddress.route)
    .route("POST", "/places/nearby", (r) => sampleNearby(r) ?? { status: 200, body: { pois: [], categoryReachM: { parks: 1500 } } })
    .route("POST", "/places/travel-time", travelTimes)
    .route("POST", "/edit/generate", () => ({ status: 200, body: { image_b64: "" } }))
    .route("POST", "/learning/signal", () => ({ status: 200, body: { ok: true } }))
    .route("POST", "/exports/track", () => ({ status: 200, body: { firstExport: exports++ === 0 } }));
  return api;
}

/** A connectivity-probe host: 204 at "/generate_204", 200 at its root. */
export function fakeProbeHost(): LoopbackService {
  return new LoopbackService()
    .route("GET", "/generate_204", () => ({ status: 204 }))
    .route("GET", "/", () => ({ status: 200, body: "ok" }));
}

/** The maker's site with its version file. */
export function fakeVersionSite(version: string): LoopbackService {
  return new LoopbackService().route("GET", "/version.json", () => ({ status: 200, body: { version } }));
}

/** The account service of the test mode; `signedIn` and `token` are switches. */
export function fakeAccountService(state: { signedIn: boolean; token: string | null; userId?: string; email?: string }) {
  const svc = new LoopbackService()
    .route("GET", "/session", () => ({
      status: 200,
      body: state.signedIn
        ? { signedIn: true, userId: state.userId ?? "user_1", email: state.email ?? "ada@example.test" }
        : { signedIn: false },
    }))
    .route("POST", "/token", () =>
      state.signedIn && state.token ? { status: 200, body: { token: state.token } } : { status: 401, body: {} },
    )
    .route("POST", "/sign-in", () => {
      state.signedIn = true;
      return { status: 200, body: {} };
    })
    .route("POST", "/sign-out", () => {
      state.signedIn = false;
      return { status: 200, body: {} };
    });
  return svc;
}
