// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAiEdits } from "../../state/aiEdits";
import * as text from "./messages";
import { PENDING_KEEP_MS, PENDING_RESULTS_KEY } from "./pending";
import { resultStem } from "./records";
import { harness, jpegBytes, memoryStorage, RESULT_B64, SHOWN, STORAGE } from "./testHarness";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const KEY = `${SHOWN}::enhance`;
const GENERATE_TIMEOUT_MS = 300_000;
const DOWNLOAD_TIMEOUT_MS = 120_000;
const STEM = resultStem(SHOWN);
const GENERATE = ["stored?", "token", "proxy", "generate", "save", "composite:base64", "apply", "discard"];

type H = ReturnType<typeof harness>;

describe("runEdit: which source a click takes", () => {
  const withPending = (h: H) => h.pending.put(KEY, `${STORAGE}/r/1.jpg`);
  const withStored = (h: H) => h.s.stored.set(`${STEM}/enhance`, "B64");
  const withVersion = (h: H, exists = true) => {
    h.versions.set(`${SHOWN}/enhance`, "/shoot/.velmorant/enhance-old.jpg");
    if (exists) h.s.existing.add("/shoot/.velmorant/enhance-old.jpg");
  };
  const busy = (h: H) => {
    // three slow generations of other photos hold every slot
    h.s.service.push({ hang: true }, { hang: true }, { hang: true });
    for (const p of ["/o/1.jpg", "/o/2.jpg", "/o/3.jpg"]) void h.runner.runEdit("enhance", { photoPath: p });
  };

  it.each<[string, (h: H) => void, { regenerate?: boolean }, string, string[]]>([
    ["nothing kept: generation", () => {}, {}, "ok", GENERATE],
    ["a pending download comes first", (h) => (withPending(h), withStored(h), withVersion(h)), {}, "ok",
      ["download", "save", "composite:base64", "apply", "discard"]],
    ["a stored result before the saved version", (h) => (withStored(h), withVersion(h)), {}, "ok",
      ["stored?", "composite:path", "apply", "discard"]],
    ["the saved version before generating", (h) => withVersion(h), {}, "ok", ["stored?", "exists?", "apply"]],
    ["a purged saved version is forgotten", (h) => withVersion(h, false), {}, "failed", ["stored?", "exists?", "forget"]],
    ["regenerate passes over the saved version", (h) => withVersion(h), { regenerate: true }, "ok", GENERATE],
    ["regenerate still recovers a stored result", (h) => (withStored(h), withVersion(h)), { regenerate: true }, "ok",
      ["stored?", "composite:path", "apply", "discard"]],
    ["the sample folder sends nothing", (h) => (h.s.sample = true), {}, "skipped", ["stored?"]],
    ["the sample still takes its saved version", (h) => ((h.s.sample = true), withVersion(h)), {}, "ok",
      ["stored?", "exists?", "apply"]],
    ["the limit comes after the sources are known", (h) => (withStored(h), busy(h)), {}, "busy", ["stored?"]],
    ["a pending download still meets the limit", (h) => (withPending(h), busy(h)), {}, "busy", ["download"]],
    ["signed out: nothing is sent", (h) => (h.s.token = null), {}, "failed", ["stored?", "token"]],
  ])("%s", async (_, setup, opts, outcome, order) => {
    const h = harness();
    setup(h);
    await vi.advanceTimersByTimeAsync(0);
    h.calls.length = 0;
    const out = h.runner.runEdit("enhance", opts);
    await vi.advanceTimersByTimeAsync(0);
    expect(await out).toBe(outcome);
    expect(h.calls).toEqual(order);
  });

  it("an applied result records the composited file, and nothing stays stored or in flight", async () => {
    const h = harness();
    expect(await h.runner.runEdit("enhance")).toBe("ok");
    expect(h.applied).toEqual([
      {
        path: SHOWN,
        result: {
          action: "enhance",
          editedBase: { action: "enhance", cachePath: "/shoot/.velmorant/enhance-1.jpg", active: true },
          versionPath: "/shoot/.velmorant/enhance-1.jpg",
        },
      },
    ]);
    expect(h.s.stored.size).toBe(0);
    expect(useAiEdits.getState().inFlight).toEqual({});
    expect(h.runner.running()).toBe(0);
    expect(h.logs).toContain("[Edit] enhance applied to DJI_0001.JPG: mask 42%, shift 1.3 px");
  });
});

describe("runEdit: the service's answers", () => {
  it.each<[string, { status?: number; body?: unknown }, string, string | null]>([
    ["noop", { body: { noop: true, edited_b64: "X" } }, "noop", text.NOOP_TEXT],
    ["the service's error text", { status: 402, body: { error: "Out of credits" } }, "failed", "Out of credits"],
    ["a 500 without text", { status: 500, body: {} }, "failed", "Edit failed (500)"],
    ["an unreadable body", { status: 502, body: "<html>bad gateway" }, "failed", "Edit failed (502)"],
    ["2xx without an image", { body: { edited_b64: 42 } }, "failed", "Edit failed (200)"],
    ["degraded", { body: { edited_b64: RESULT_B64, degraded: true } }, "ok", text.DEGRADED_TEXT],
  ])("%s", async (_, answer, outcome, message) => {
    const h = harness();
    h.s.service.push(answer);
    expect(await h.runner.runEdit("enhance")).toBe(outcome);
    expect(h.lastMessage()).toBe(message);
    if (outcome !== "ok") expect(h.calls).not.toContain("save");
  });

  it("downloads an edited_url result and stores it before compositing", async () => {
    const h = harness();
    h.s.service.push({ body: { edited_url: `${STORAGE}/r/9.jpg` } });
    expect(await h.runner.runEdit("enhance")).toBe("ok");
    expect(h.calls).toEqual(["stored?", "token", "proxy", "generate", "download", "save", "composite:base64", "apply", "discard"]);
    expect(h.logs.some((l) => /Downloaded the result: 0\.1 MB/.test(l))).toBe(true);
  });

  it("a foreign edited_url fails and is neither downloaded nor kept", async () => {
    const h = harness();
    h.s.service.push({ body: { edited_url: "https://evil.example/r/9.jpg" } });
    expect(await h.runner.runEdit("enhance")).toBe("failed");
    expect(h.lastMessage()).toBe(text.FOREIGN_URL_TEXT);
    expect(h.calls).not.toContain("download");
    expect(h.pending.get(KEY)).toBeNull();
  });

  it.each<[string, Uint8Array | number]>([
    ["a short blob", jpegBytes(30_000)],
    ["a 403", 403],
  ])("%s keeps the address; the next click only downloads", async (_, first) => {
    const storage = memoryStorage();
    const h = harness({ storage });
    h.s.service.push({ body: { edited_url: `${STORAGE}/r/9.jpg` } });
    h.s.downloads.push(first);
    expect(await h.runner.runEdit("enhance")).toBe("failed");
    expect(h.lastMessage()).toBe(text.DOWNLOAD_FAILED_TEXT);
    expect(JSON.parse(storage.getItem(PENDING_RESULTS_KEY)!)[KEY].url).toBe(`${STORAGE}/r/9.jpg`);

    // a restart: a new runner reads the table once
    const again = harness({ storage });
    expect(await again.runner.runEdit("enhance")).toBe("ok");
    expect(again.calls).not.toContain("generate");
    expect(again.calls[0]).toBe("download");
    expect(JSON.parse(storage.getItem(PENDING_RESULTS_KEY)!)).toEqual({});
  });

  it("a pending download that fails again keeps its entry", async () => {
    const h = harness();
    h.pending.put(KEY, `${STORAGE}/r/1.jpg`);
    h.s.downloads.push(500);
    expect(await h.runner.runEdit("enhance")).toBe("failed");
    expect(h.lastMessage()).toBe(text.PENDING_STILL_FAILS_TEXT);
    expect(h.pending.get(KEY)?.url).toBe(`${STORAGE}/r/1.jpg`);
    expect(h.calls).toEqual(["download"]);
  });

  it("an expired pending entry is dropped and the click generates", async () => {
    const h = harness();
    h.pending.put(KEY, `${STORAGE}/r/1.jpg`);
    await vi.advanceTimersByTimeAsync(PENDING_KEEP_MS);
    expect(await h.runner.runEdit("enhance")).toBe("ok");
    expect(h.calls).toEqual(GENERATE);
  });
});

describe("runEdit: time-outs", () => {
  it("a generation that hangs fails after 300 s and frees its slot", async () => {
    const h = harness();
    h.s.service.push({ hang: true });
    const out = h.runner.runEdit("enhance");
    await vi.advanceTimersByTimeAsync(GENERATE_TIMEOUT_MS - 1);
    expect(useAiEdits.getState().inFlight[KEY]?.phase).toBe("generate");
    expect(h.runner.running()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(await out).toBe("failed");
    expect(h.lastMessage()).toBe(text.GENERATE_TIMED_OUT_TEXT);
    expect(h.runner.running()).toBe(0);
    expect(useAiEdits.getState().inFlight).toEqual({});
    // the slot is free again: the next click runs
    expect(await h.runner.runEdit("enhance")).toBe("ok");
  });

  it("a download that hangs fails after 120 s and keeps its address", async () => {
    const h = harness();
    h.s.service.push({ body: { edited_url: `${STORAGE}/r/7.jpg` } });
    h.s.downloads.push("hang");
    const out = h.runner.runEdit("enhance");
    await vi.advanceTimersByTimeAsync(DOWNLOAD_TIMEOUT_MS - 1);
    expect(useAiEdits.getState().inFlight[KEY]?.phase).toBe("apply");
    await vi.advanceTimersByTimeAsync(1);
    expect(await out).toBe("failed");
    expect(h.lastMessage()).toBe(text.DOWNLOAD_FAILED_TEXT);
    expect(h.pending.get(KEY)?.url).toBe(`${STORAGE}/r/7.jpg`);
    expect(h.runner.running()).toBe(0);
  });

  it("a kept download that hangs again keeps its address too", async () => {
    const h = harness();
    h.pending.put(KEY, `${STORAGE}/r/1.jpg`);
    h.s.downloads.push("hang");
    const out = h.runner.runEdit("enhance");
    await vi.advanceTimersByTimeAsync(DOWNLOAD_TIMEOUT_MS);
    expect(await out).toBe("failed");
    expect(h.lastMessage()).toBe(text.PENDING_STILL_FAILS_TEXT);
    expect(h.pending.get(KEY)).not.toBeNull();
  });
});

describe("runEdit: compositing and applying", () => {
  it.each<[string, { compositeFails: number; saveFails?: boolean }, string, string | null, boolean]>([
    ["one failed attempt is retried", { compositeFails: 1 }, "ok", null, false],
    ["two failures with a stored copy", { compositeFails: 2 }, "failed", text.COMPOSITE_KEPT_TEXT, true],
    ["two failures and nothing stored", { compositeFails: 2, saveFails: true }, "failed",
      "Compositing failed: alignment failed: " + "x".repeat(100 - "alignment failed: ".length), false],
  ])("%s", async (_, setup, outcome, message, keptAfter) => {
    const h = harness();
    Object.assign(h.s, setup);
    expect(await h.runner.runEdit("enhance")).toBe(outcome);
    expect(h.lastMessage()).toBe(message);
    expect(h.s.stored.has(`${STEM}/enhance`)).toBe(keptAfter);
    expect(h.calls.filter((c) => c === "composite:base64")).toHaveLength(Math.min(2, setup.compositeFails + 1));
  });

  it("a stored result that fails to composite again stays stored", async () => {
    const h = harness();
    h.s.stored.set(`${STEM}/enhance`, "B64");
    h.s.compositeFails = 1;
    expect(await h.runner.runEdit("enhance")).toBe("failed");
    expect(h.lastMessage()).toBe(text.COMPOSITE_AGAIN_TEXT);
    expect(h.s.stored.has(`${STEM}/enhance`)).toBe(true);
  });

  it.each<[string, boolean, RegExp]>([
    ["stored: how to add it later", false, /kept on this computer: open the folder "shoot" and click Enhance/],
    ["no copy", true, /^The Enhance result for DJI_0001\.JPG in "shoot" could not be added to its saved edits, and no copy could be kept on this computer\.$/],
  ])("a result that cannot be added warns (%s) and keeps what it can", async (_, saveFails, warning) => {
    const h = harness();
    h.s.applyOk = false;
    h.s.saveFails = saveFails;
    expect(await h.runner.runEdit("enhance")).toBe("failed");
    expect(h.warnings).toHaveLength(1);
    expect(h.warnings[0]).toMatch(warning);
    // stored when it could be, and never discarded before it was added
    expect(h.calls).not.toContain("discard");
    expect(h.s.stored.has(`${STEM}/enhance`)).toBe(!saveFails);
  });

  it("a result that could not be stored is stored once applying fails", async () => {
    const h = harness();
    h.s.applyOk = false;
    let saves = 0;
    const save = h.ports.commands.savePaidEditOrFail;
    h.ports.commands.savePaidEditOrFail = async (...a) => {
      if (saves++ === 0) throw new Error("busy disk");
      return save(...a);
    };
    expect(await h.runner.runEdit("enhance")).toBe("failed");
    expect(saves).toBe(2);
    expect(h.s.stored.has(`${STEM}/enhance`)).toBe(true);
    expect(h.warnings[0]).toMatch(/It is kept/);
    expect(h.logs.some((l) => l.includes("busy disk"))).toBe(true);
  });

  it("a saved version that cannot be added fails and keeps its file for the next click", async () => {
    const h = harness();
    h.versions.set(`${SHOWN}/enhance`, "/shoot/.velmorant/enhance-old.jpg");
    h.s.existing.add("/shoot/.velmorant/enhance-old.jpg");
    h.s.applyOk = false;
    expect(await h.runner.runEdit("enhance")).toBe("failed");
    expect(h.lastMessage()).toMatch(/^DJI_0001\.JPG: its saved edits could not be written/);
    expect(h.calls).not.toContain("forget");
    expect(h.versions.get(`${SHOWN}/enhance`)).toBe("/shoot/.velmorant/enhance-old.jpg");
  });

  it("any other failure names the photo and the first 120 characters", async () => {
    const h = harness();
    h.ports.commands.buildEditProxy = async () => {
      throw new Error("open failed: " + "y".repeat(300));
    };
    expect(await h.runner.runEdit("enhance")).toBe("failed");
    expect(h.lastMessage()).toBe("DJI_0001.JPG: open failed: " + "y".repeat(120 - "open failed: ".length));
    expect(h.runner.busy()).toBe(false);
  });
});

describe("runEdit: keys, waiting and the limit", () => {
  it("no photo, or the same key running, is skipped", async () => {
    const h = harness();
    h.s.shown = null;
    expect(await h.runner.runEdit("enhance")).toBe("skipped");
    h.s.shown = SHOWN;
    h.s.service.push({ hang: true });
    const first = h.runner.runEdit("enhance");
    expect(await h.runner.runEdit("enhance")).toBe("skipped");
    // another transform of the same photo is its own key
    expect(await h.runner.runEdit("golden_hour")).toBe("ok");
    await vi.advanceTimersByTimeAsync(GENERATE_TIMEOUT_MS);
    await first;
  });

  it.each<[string, (h: H) => void, string]>([
    ["the edits are read", (h) => h.s.awaiting.delete(SHOWN), "ok"],
    ["another folder opens", (h) => h.s.gen++, "skipped"],
  ])("waits while the saved edits are read, until %s", async (_, then, outcome) => {
    const h = harness();
    h.s.awaiting.add(SHOWN);
    const out = h.runner.runEdit("enhance");
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.calls).toEqual([]);
    then(h);
    await vi.advanceTimersByTimeAsync(120);
    expect(await out).toBe(outcome);
  });

  it("a fourth edit is busy with the limit message; a batch photo is busy silently", async () => {
    const h = harness();
    h.s.service.push({ hang: true }, { hang: true }, { hang: true });
    const held = ["/o/1.jpg", "/o/2.jpg", "/o/3.jpg"].map((p) => h.runner.runEdit("enhance", { photoPath: p }));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.runner.running()).toBe(3);
    expect(await h.runner.runEdit("enhance")).toBe("busy");
    expect(h.lastMessage()).toBe("3 edits already running — wait for one to finish");
    h.messages.length = 0;
    expect(await h.runner.runEdit("enhance", { photoPath: "/o/4.jpg" })).toBe("busy");
    expect(h.messages).toEqual([]);
    await vi.advanceTimersByTimeAsync(GENERATE_TIMEOUT_MS);
    expect(await Promise.all(held)).toEqual(["failed", "failed", "failed"]);
    expect(h.runner.running()).toBe(0);
    expect(await h.runner.runEdit("enhance")).toBe("ok");
  });

  it("a result arriving after another folder opened is still applied to its photo", async () => {
    const h = harness();
    let answer!: (r: Response) => void;
    h.ports.generate = () => new Promise((r) => (answer = r));
    const out = h.runner.runEdit("enhance");
    await vi.advanceTimersByTimeAsync(0);
    h.s.gen++;
    h.s.shown = "/other/x.jpg";
    answer(new Response(JSON.stringify({ edited_b64: RESULT_B64 })));
    expect(await out).toBe("ok");
    expect(h.applied.map((a) => a.path)).toEqual([SHOWN]);
  });
});
