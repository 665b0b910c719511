// @vitest-environment node
// The pure parts of the shell glue: version comparison, drops, asset URLs,
// "hires_ready", the thumbnail queue, the support mail and the update flow.
import { describe, expect, it, vi } from "vitest";
import { applyHiresReady, editedBaseAssetUrl, exportProgressOf, photoAssetUrl } from "./assets";
import { upperCaseUnit } from "./address";
import { dropLogLine, resolveDrop } from "./dragDrop";
import { supportMailUrl, openSupportMail } from "./supportMail";
import { MAX_THUMBNAIL_LOADS, ThumbnailQueue } from "./thumbnailQueue";
import { checkForUpdate, initialUpdateState, installUpdate, installingText, type UpdatePorts, type UpdateState } from "./updates";
import { isNewerVersion } from "./version";

describe("version comparison", () => {
  it.each([
    ["1.5.0", "1.4.7", true],
    ["1.4.7-beta.2", "1.4.7", false],
    ["1.4.7", "1.4.7", false],
    ["1.10", "1.9", true],
    ["1.9", "1.10", false],
    ["1.4.7.1", "1.4.7", true],
    ["1.4", "1.4.0", false],
    [" 2.0 ", "1.99.99", true],
    ["1.x.9", "1.0.8", true],
    ["garbage", "0.0.1", false],
  ])("%j newer than %j: %j", (a, b, want) => expect(isNewerVersion(a, b)).toBe(want));
});

describe("drops", () => {
  it("takes the first path; a folder opens itself, anything else its parent", async () => {
    const dirs = new Set(["/photos/shoot one"]);
    const isDir = async (p: string) => dirs.has(p);
    expect(await resolveDrop(["/photos/shoot one", "/x/y.jpg"], isDir)).toEqual({ folder: "/photos/shoot one", kind: "folder" });
    expect(await resolveDrop(["/photos/shoot one/b.jpg", "/photos/shoot one"], isDir)).toEqual({
      folder: "/photos/shoot one",
      kind: "image's folder",
    });
    // The directory test fails for a path that is gone: its parent opens.
    const failing = async () => Promise.reject(new Error("gone"));
    expect(await resolveDrop(["C:\\shoots\\a\\gone.dng"], failing)).toEqual({ folder: "C:\\shoots\\a", kind: "image's folder" });
    expect(await resolveDrop([], isDir)).toBeNull();
    expect(dropLogLine({ folder: "/p", kind: "image's folder" })).toBe("[DnD] loading image's folder: /p");
  });
});

describe("asset URLs and native events", () => {
  const toUrl = (p: string) => "asset://localhost/" + encodeURIComponent(p);
  it("cache-busts photos by folder load except DNGs, and edited bases with eb", () => {
    expect(photoAssetUrl(toUrl, "/a/b.jpg", 3)).toBe("asset://localhost/%2Fa%2Fb.jpg?v=3");
    expect(photoAssetUrl(toUrl, "/a/b.DNG", 3)).toBe("asset://localhost/%2Fa%2Fb.DNG");
    expect(editedBaseAssetUrl(toUrl, "/a/e.jpg")).toBe("asset://localhost/%2Fa%2Fe.jpg?v=eb");
  });

  it("hires_ready updates listed photos only; an event with nothing for the list changes nothing", () => {
    const photos = [{ path: "/a/1.dng" }, { path: "/a/2.dng", hires_base64: null }];
    const out = applyHiresReady(photos, [{ path: "/a/2.dng", cachePath: "/c/x.jpg" }, { path: "/old/3.dng", cachePath: "/c/y.jpg" }], toUrl);
    expect(out).toEqual([{ path: "/a/1.dng" }, { path: "/a/2.dng", hires_base64: "asset://localhost/%2Fc%2Fx.jpg" }]);
    expect(out[0]).toBe(photos[0]);
    expect(applyHiresReady(photos, [], toUrl)).toBe(photos);
    expect(applyHiresReady(photos, [{ path: "/old/3.dng", cachePath: "/c" }], toUrl)).toBe(photos);
    expect(exportProgressOf({ done: 1, total: 4 })).toEqual({ done: 1, total: 4, phase: "exporting" });
    expect(exportProgressOf({ done: 0, total: 4, phase: "preparing" }).phase).toBe("preparing");
  });
});

describe("thumbnail queue", () => {
  function deferred<T>() {
    let resolve!: (v: T) => void;
    let reject!: (e: unknown) => void;
    const promise = new Promise<T>((a, b) => ((resolve = a), (reject = b)));
    return { promise, resolve, reject };
  }

  it("runs at most four loads, first in first out", async () => {
    const pending = new Map<string, ReturnType<typeof deferred<string | null>>>();
    const started: string[] = [];
    const q = new ThumbnailQueue({
      readThumbnail: (p) => {
        started.push(p);
        const d = deferred<string | null>();
        pending.set(p, d);
        return d.promise;
      },
      readImage: async () => null,
      assetUrl: (p) => `asset:${p}`,
      log: () => undefined,
    });
    const loads = Array.from({ length: 6 }, (_, i) => q.load(`/p/${i}.jpg`));
    expect(started).toEqual(["/p/0.jpg", "/p/1.jpg", "/p/2.jpg", "/p/3.jpg"]);
    expect(q.inFlight).toBe(MAX_THUMBNAIL_LOADS);
    pending.get("/p/2.jpg")!.resolve("data:t2");
    await loads[2];
    expect(started.slice(4)).toEqual(["/p/4.jpg"]);
    pending.get("/p/0.jpg")!.resolve("data:t0");
    await loads[0];
    expect(started.slice(4)).toEqual(["/p/4.jpg", "/p/5.jpg"]);
    expect(q.cached("/p/2.jpg")).toBe("data:t2");
  });

  it("falls back to the file for a JPEG and to the preview for a DNG; nothing is not cached", async () => {
    const log = vi.fn();
    let previews = 0;
    const q = new ThumbnailQueue({
      readThumbnail: async () => Promise.reject("no thumbnail"),
      readImage: async () => {
        previews++;
        throw "no preview";
      },
      assetUrl: (p) => `asset:${p}`,
      log,
    });
    expect(await q.load("/p/a.jpg")).toBe("asset:/p/a.jpg");
    expect(q.cached("/p/a.jpg")).toBe("asset:/p/a.jpg");
    expect(await q.load("/p/b.DNG")).toBeNull();
    expect(await q.load("/p/b.DNG")).toBeNull(); // tried again
    expect(previews).toBe(2);
    expect(log.mock.calls.map((c) => c[0])).toEqual([
      "[ImportThumb] thumbnail failed:",
      "[ImportThumb] thumbnail failed:",
      "[ImportThumb] DNG preview fallback failed:",
      "[ImportThumb] thumbnail failed:",
      "[ImportThumb] DNG preview fallback failed:",
    ]);
  });
});

describe("support mail", () => {
  it("carries the version and platform; a refused opener falls back to a bare mailto", async () => {
    const url = supportMailUrl("help@example.test", "1.4.7", "Linux x86_64");
    expect(url.startsWith("mailto:help@example.test?subject=Velmorant%20support&body=")).toBe(true);
    expect(decodeURIComponent(url.split("body=")[1]!)).toBe(
      "\n\n---\nApp: Velmorant Desktop 1.4.7\nPlatform: Linux x86_64\n",
    );
    expect(decodeURIComponent(supportMailUrl("a@b", null, "p"))).toContain("App: Velmorant Desktop unknown\n");
    const fallback = vi.fn();
    await openSupportMail("help@example.test", "1", "p", () => Promise.reject("refused"), fallback);
    expect(fallback).toHaveBeenCalledWith("mailto:help@example.test");
  });
});

describe("unit prefixes", () => {
  it.each([
    ["12a/34 Main St", "12A/34 Main St"],
    ["ab12c/3 High St", "AB12C/3 High St"],
    ["unit 3b, 5 High St", "unit 3B, 5 High St"],
    ["Apt g12 7 King St", "Apt G12 7 King St"],
    ["12a Main St", "12a Main St"],
    ["abc12/3 Main", "abc12/3 Main"],
  ])("%j → %j", (a, b) => expect(upperCaseUnit(a)).toBe(b));
});

describe("update flow", () => {
  function harness(over: Partial<UpdatePorts> = {}) {
    let state: UpdateState = { ...initialUpdateState };
    const warn = vi.fn();
    const relaunch = vi.fn(async () => undefined);
    const ports: UpdatePorts = {
      check: async () => null,
      fetchVersionFile: async () => ({ ok: true, json: async () => ({ version: " 1.5.0 " }) }),
      relaunch,
      appVersion: () => "1.4.7",
      warn,
      ...over,
    };
    const get = () => state;
    const set = (p: Partial<UpdateState>) => (state = { ...state, ...p });
    return { ports, get, set, warn, relaunch, state: () => state };
  }

  it("an offered update becomes pending; a failed check falls back to the version file", async () => {
    const offered = { version: "1.5.0", downloadAndInstall: async () => undefined };
    const a = harness({ check: async () => offered });
    await checkForUpdate(a.ports, a.set);
    expect(a.state().pendingUpdate).toBe(offered);
    expect(a.state().manualUpdateVersion).toBeNull();

    const b = harness({ check: () => Promise.reject(new Error("feed down")) });
    await checkForUpdate(b.ports, b.set);
    expect(b.state().manualUpdateVersion).toBe("1.5.0");
    expect(b.warn).toHaveBeenCalledTimes(1);

    for (const file of [
      async () => ({ ok: true, json: async () => ({ version: "1.4.7-hotfix" }) }),
      async () => ({ ok: false, json: async () => ({ version: "9.0" }) }),
      async () => ({ ok: true, json: async () => ({ version: "" }) }),
      async () => ({ ok: true, json: () => Promise.reject(new SyntaxError("bad")) }),
      () => Promise.reject(new TypeError("offline")),
    ]) {
      const c = harness({ check: () => Promise.reject(new Error("x")), fetchVersionFile: file });
      await checkForUpdate(c.ports, c.set);
      expect(c.state()).toEqual(initialUpdateState);
    }
  });

  it("install reports progress, then restarts; a failure offers the manual download", async () => {
    const seen: string[] = [];
    const ok = harness();
    ok.set({
      pendingUpdate: {
        version: "1.5.0",
        downloadAndInstall: async (on) => {
          on({ event: "Started", data: { contentLength: 1000 } });
          on({ event: "Progress", data: { chunkLength: 300 } });
          seen.push(installingText("1.5.0", ok.state().installProgress));
          on({ event: "Progress", data: { chunkLength: 400 } });
          on({ event: "Finished" });
        },
      },
    });
    const run = installUpdate(ok.ports, ok.get, ok.set);
    await installUpdate(ok.ports, ok.get, ok.set); // a second press while installing is ignored
    await run;
    expect(seen).toEqual(["Installing Velmorant v1.5.0… 30%"]);
    expect(ok.state().installProgress).toEqual({ downloaded: 1000, total: 1000 });
    expect(ok.relaunch).toHaveBeenCalledTimes(1);
    expect(installingText("2.0", { downloaded: 5, total: 0 })).toBe("Installing Velmorant v2.0… ");

    const bad = harness();
    bad.set({ pendingUpdate: { version: "1.5.0", downloadAndInstall: () => Promise.reject("bad signature") } });
    await installUpdate(bad.ports, bad.get, bad.set);
    expect(bad.state()).toEqual({ pendingUpdate: null, manualUpdateVersion: "1.5.0", installing: false, installProgress: null });
    expect(bad.warn).toHaveBeenCalledWith("Auto-update failed; offering manual download:", "bad signature");
    expect(bad.relaunch).not.toHaveBeenCalled();
  });
});
