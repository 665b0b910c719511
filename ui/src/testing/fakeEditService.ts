// The image-edit service's stand-ins for end-to-end tests: "/edit/generate"
// on the fake web API, answering in the mode a test sets, and an
// object-storage host that serves the edited images it hands out. The edited
// image is a file the test makes; nothing is edited here.
import { readFileSync } from "node:fs";
import { LoopbackService, type LoggedRequest, type RouteAnswer } from "./loopback";

/**
 * b64: the image inline; url: an address on the storage host; noop, degraded,
 * error (400 with a text), fail500, foreign (an address on another host),
 * slow (b64 after `delayMs`).
 */
export type EditMode = "b64" | "url" | "noop" | "degraded" | "error" | "fail500" | "foreign" | "slow";

export interface EditServiceState {
  mode: EditMode;
  /** The edited JPEG the answers carry. */
  image: string | null;
  delayMs: number;
  /** The storage host serves only the first 30,000 bytes (a cut-off download). */
  shortBlob: boolean;
  /** Generations under way now, and the most at once since the last reset. */
  active: number;
  peak: number;
  served: number;
}

export const ERROR_TEXT = "The photo could not be processed";

/** Width and height from a JPEG's first start-of-frame segment. */
export function jpegSize(b: Uint8Array): { width: number; height: number } | null {
  let i = 2;
  while (i + 9 < b.length) {
    if (b[i] !== 0xff) return null;
    const m = b[i + 1]!;
    const len = (b[i + 2]! << 8) | b[i + 3]!;
    if ((m >= 0xc0 && m <= 0xc3) || (m >= 0xc5 && m <= 0xc7) || (m >= 0xc9 && m <= 0xcb) || (m >= 0xcd && m <= 0xcf))
      return { height: (b[i + 5]! << 8) | b[i + 6]!, width: (b[i + 7]! << 8) | b[i + 8]! };
    i += 2 + len;
  }
  return null;
}

export function fakeEditStorage(state: EditServiceState): LoopbackService {
  const svc = new LoopbackService();
  const image = (): Uint8Array => (state.image ? readFileSync(state.image) : new Uint8Array());
  svc.route("GET", "/r/result.jpg", () => {
    state.served++;
    const all = image();
    return { status: 200, bytes: state.shortBlob ? all.subarray(0, 30_000) : all, contentType: "image/jpeg" };
  });
  // The test's switches: POST sets any of mode, image, delayMs, shortBlob
  // (and `reset` clears the counters); GET reads the state.
  svc.route("POST", "/control", (r) => {
    const b = (r.body ?? {}) as Partial<EditServiceState> & { reset?: boolean };
    if (b.mode) state.mode = b.mode;
    if (b.image !== undefined) state.image = b.image;
    if (typeof b.delayMs === "number") state.delayMs = b.delayMs;
    if (typeof b.shortBlob === "boolean") state.shortBlob = b.shortBlob;
    if (b.reset) {
      state.peak = state.active;
      state.served = 0;
    }
    return { status: 200, body: state };
  });
  svc.route("GET", "/control", () => ({ status: 200, body: state }));
  return svc;
}

/** Replaces the web API's "/edit/generate" with one that answers in the state's mode. */
export function installEditService(api: LoopbackService, storage: LoopbackService, state: EditServiceState) {
  api.route("POST", "/edit/generate", async (r: LoggedRequest): Promise<RouteAnswer> => {
    // The log keeps the proxy's size, not its megabytes.
    const body = (r.body ?? {}) as { action?: unknown; image_b64?: unknown };
    const proxy = typeof body.image_b64 === "string" ? Buffer.from(body.image_b64, "base64") : Buffer.alloc(0);
    r.body = { action: body.action, proxy: jpegSize(proxy), proxyBytes: proxy.length };
    r.rawBody = "";
    state.active++;
    state.peak = Math.max(state.peak, state.active);
    try {
      if (state.mode === "slow") await new Promise((res) => setTimeout(res, state.delayMs));
      const b64 = () => (state.image ? readFileSync(state.image).toString("base64") : "");
      switch (state.mode) {
        case "b64":
        case "slow":
          return { status: 200, body: { edited_b64: b64() } };
        case "degraded":
          return { status: 200, body: { edited_b64: b64(), degraded: true } };
        case "url":
          return { status: 200, body: { edited_url: `${storage.origin}/r/result.jpg` } };
        case "foreign":
          return { status: 200, body: { edited_url: "https://images.elsewhere.example/r/result.jpg" } };
        case "noop":
          return { status: 200, body: { noop: true } };
        case "error":
          return { status: 400, body: { error: ERROR_TEXT } };
        case "fail500":
          return { status: 500, body: {} };
      }
    } finally {
      state.active--;
    }
  });
}

export function newEditServiceState(): EditServiceState {
  return { mode: "b64", image: null, delayMs: 0, shortBlob: false, active: 0, peak: 0, served: 0 };
}
