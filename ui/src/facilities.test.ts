// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { Store, account, checkUpdate, httpFetch, openUrl, type DownloadEvent, type NativeBridge, type ShellEvent } from "./shell";

type Envelope = { ok: true; value: unknown } | { ok: false; error: string };

// A stand-in for the shell: facility calls go to `answer`, events to listeners.
function installBridge(answer: (name: string, op: string, args: Record<string, unknown>) => Envelope) {
  const listeners = new Map<string, Set<(e: ShellEvent<unknown>) => void>>();
  const calls: [string, Record<string, unknown>][] = [];
  const emit = (event: string, payload: unknown) => listeners.get(event)?.forEach((fn) => fn({ event, payload }));
  const bridge: NativeBridge = {
    version: "1.4.7",
    resourceDir: "/r",
    cacheDir: "/c",
    invoke: async () => ({ ok: false, error: "unused" }),
    facility: async (name, op, args = {}) => {
      calls.push([`${name}.${op}`, args]);
      return answer(name, op, args);
    },
    listen: (event, fn) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(fn);
      return () => listeners.get(event)!.delete(fn);
    },
  };
  window.__VELMORANT__ = bridge;
  return { calls, emit, listeners };
}

afterEach(() => {
  delete window.__VELMORANT__;
});

describe("updater", () => {
  it("reports Started, Progress and Finished in order and stops listening afterwards", async () => {
    const seen: DownloadEvent[] = [];
    const { calls, emit, listeners } = installBridge((_name, op, args) => {
      if (op === "check") return { ok: true, value: { rid: 7, version: "1.5.0", currentVersion: "1.4.7", date: "", body: "" } };
      const channel = args.channel as string;
      emit(channel, { event: "Started", data: { contentLength: 10 } });
      emit(channel, { event: "Progress", data: { chunkLength: 4 } });
      emit(channel, { event: "Progress", data: { chunkLength: 6 } });
      emit(channel, { event: "Finished" });
      return { ok: true, value: null };
    });
    const update = await checkUpdate();
    expect(update?.version).toBe("1.5.0");
    await update!.downloadAndInstall((e) => seen.push(e));
    expect(seen.map((e) => e.event)).toEqual(["Started", "Progress", "Progress", "Finished"]);
    expect(calls[1]).toEqual(["updater.download_and_install", { rid: 7, channel: expect.stringMatching(/^velmorant:\/\/updater\//) }]);
    expect([...listeners.values()].every((s) => s.size === 0)).toBe(true);
  });

  it("answers null without an offer and rejects with the shell's text", async () => {
    installBridge((_n, op) => (op === "check" ? { ok: true, value: null } : { ok: false, error: "the update was refused: the signature does not match the file" }));
    await expect(checkUpdate()).resolves.toBeNull();
    installBridge(() => ({ ok: false, error: "updater.check not allowed" }));
    await expect(checkUpdate()).rejects.toBe("updater.check not allowed");
  });
});

describe("http", () => {
  it("sends the body as Base64 and decodes the answer's bytes", async () => {
    const { calls } = installBridge((_n, op) => {
      if (op === "fetch") return { ok: true, value: 3 };
      if (op === "fetch_send")
        return { ok: true, value: { status: 201, statusText: "Created", url: "https://velmorant.app/x", headers: [["Content-Type", "application/json"]] } };
      return { ok: true, value: btoa('{"id":"é"}'.replace(/é/, "\u00c3\u00a9")) };
    });
    const r = await httpFetch("https://velmorant.app/x", { method: "POST", headers: { A: "b" }, body: new Uint8Array([0, 255, 1]) });
    expect(calls[0]).toEqual(["http.fetch", { url: "https://velmorant.app/x", method: "POST", headers: [["A", "b"]], body: "AP8B" }]);
    expect(r.ok).toBe(true);
    expect(r.header("content-type")).toBe("application/json");
    expect(r.json()).toEqual({ id: "é" });
  });

  it("a refused URL rejects before anything is sent", async () => {
    const { calls } = installBridge(() => ({ ok: false, error: "url not allowed on the configured scope: https://example.org/" }));
    await expect(httpFetch("https://example.org/")).rejects.toBe("url not allowed on the configured scope: https://example.org/");
    expect(calls.map((c) => c[0])).toEqual(["http.fetch"]);
  });
});

describe("store, opener and account", () => {
  it("tells a missing key from a stored value and forwards the rest", async () => {
    const data = new Map<string, unknown>([["theme", "dark"], ["none", null]]);
    const { calls } = installBridge((name, op, args) => {
      if (name === "store" && op === "load") return { ok: true, value: 4 };
      if (name === "store" && op === "get") return { ok: true, value: [data.get(args.key as string) ?? null, data.has(args.key as string)] };
      if (name === "store") return { ok: true, value: null };
      if (name === "opener") return args.url === "file:///etc/passwd" ? { ok: false, error: "the opener refuses this URL: file:///etc/passwd" } : { ok: true, value: null };
      return { ok: true, value: args.value ?? null };
    });
    const store = await Store.load("settings.json");
    await expect(store.get("theme")).resolves.toBe("dark");
    await expect(store.get("none")).resolves.toBeNull();
    await expect(store.get("missing")).resolves.toBeUndefined();
    await store.set("theme", { dark: true });
    expect(calls.at(-1)).toEqual(["store.set", { rid: 4, key: "theme", value: { dark: true } }]);
    await expect(openUrl("mailto:support@velmorant.app")).resolves.toBeNull();
    await expect(openUrl("file:///etc/passwd")).rejects.toMatch(/refuses/);
    await account.setAuthorizationHeader(null);
    expect(calls.at(-1)).toEqual(["account.set_authorization_header", { value: null }]);
  });
});
