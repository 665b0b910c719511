// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  cacheDir,
  convertFileSrc,
  cspNonce,
  getVersion,
  invoke,
  listen,
  onDragDrop,
  type NativeBridge,
  type ShellEvent,
} from "./shell";

// A stand-in for what the native shell installs: answers come from a table,
// events are delivered by `emit`.
function installBridge(answers: Record<string, { ok: true; value: unknown } | { ok: false; error: string }>) {
  const listeners = new Map<string, Set<(e: ShellEvent<unknown>) => void>>();
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const bridge: NativeBridge = {
    version: "1.4.7",
    resourceDir: "/opt/velmorant/share/velmorant",
    cacheDir: "/home/u/.cache/app.velmorant.desktop",
    invoke: async (cmd, args) => {
      calls.push([cmd, args]);
      const a = answers[cmd];
      if (!a) return { ok: false, error: `command ${cmd} not found` };
      return a;
    },
    facility: async (name, op) => ({ ok: false, error: `${name}.${op} not allowed` }),
    listen: (event, fn) => {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(fn);
      return () => listeners.get(event)!.delete(fn);
    },
  };
  window.__VELMORANT__ = bridge;
  const emit = (event: string, payload: unknown) => listeners.get(event)?.forEach((fn) => fn({ event, payload }));
  return { calls, emit };
}

afterEach(() => {
  delete window.__VELMORANT__;
  document.head.innerHTML = "";
});

describe("invoke", () => {
  it("resolves with the answer and rejects with the plain error text", async () => {
    const { calls } = installBridge({
      open_folder: { ok: true, value: null },
      list_images: { ok: true, value: ["/p/a.jpg"] },
      save_sidecar: { ok: false, error: "Sidecar write failed: disk full" },
    });
    await expect(invoke("open_folder")).resolves.toBeNull();
    await expect(invoke<string[]>("list_images", { folderPath: "/p" })).resolves.toEqual(["/p/a.jpg"]);
    const rejection = await invoke("save_sidecar", { imagePath: "/p/a.jpg", data: "{}" }).catch((e: unknown) => e);
    expect(rejection).toBe("Sidecar write failed: disk full");
    await expect(invoke("nope")).rejects.toBe("command nope not found");
    expect(calls).toEqual([
      ["open_folder", {}],
      ["list_images", { folderPath: "/p" }],
      ["save_sidecar", { imagePath: "/p/a.jpg", data: "{}" }],
      ["nope", {}],
    ]);
  });

  it("rejects when the page runs outside the shell", async () => {
    await expect(invoke("open_folder")).rejects.toThrow("not available");
    await expect(listen("hires_ready", () => {})).rejects.toThrow("not available");
  });
});

describe("events", () => {
  it("delivers payloads until unlistened", async () => {
    const { emit } = installBridge({});
    const seen: unknown[] = [];
    const off = await listen("export_progress", (e) => seen.push(e.payload));
    emit("export_progress", { done: 1, total: 3, phase: "exporting" });
    emit("hires_ready", { items: [] });
    off();
    emit("export_progress", { done: 2, total: 3 });
    expect(seen).toEqual([{ done: 1, total: 3, phase: "exporting" }]);
  });

  it("passes on drops that carry paths", async () => {
    const { emit } = installBridge({});
    const handler = vi.fn();
    await onDragDrop(handler);
    emit("velmorant://drag-drop", { type: "drop", paths: [] });
    emit("velmorant://drag-drop", { type: "drop", paths: ["/photos/shoot", "/photos/x.jpg"] });
    expect(handler).toHaveBeenCalledTimes(1);
    expect(handler).toHaveBeenCalledWith({ type: "drop", paths: ["/photos/shoot", "/photos/x.jpg"] });
  });
});

describe("asset URLs and facts", () => {
  it.each([
    ["/photos/a.jpg", "asset://localhost/%2Fphotos%2Fa.jpg"],
    ["/photos/Shoot 1/été #2.dng", "asset://localhost/%2Fphotos%2FShoot%201%2F%C3%A9t%C3%A9%20%232.dng"],
    ["/p/100%.png", "asset://localhost/%2Fp%2F100%25.png"],
  ])("%s", (path, url) => {
    expect(convertFileSrc(path)).toBe(url);
    // The native side decodes back to exactly the path.
    expect(decodeURIComponent(url.slice("asset://localhost/".length))).toBe(path);
  });

  it("reads the version, the cache folder and the page's nonce", async () => {
    installBridge({});
    await expect(getVersion()).resolves.toBe("1.4.7");
    await expect(cacheDir()).resolves.toBe("/home/u/.cache/app.velmorant.desktop");
    expect(cspNonce()).toBeUndefined();
    document.head.innerHTML = '<meta name="csp-nonce" content="abc123">';
    expect(cspNonce()).toBe("abc123");
  });
});
