// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { aiBatchMark, useAiEdits } from "../../state/aiEdits";
import { BATCH_FOLDER_CANCEL_TEXT } from "./messages";

const BUSY_RETRY_MS = 2_000;
const BUSY_RETRIES = 90;
const GENERATE_TIMEOUT_MS = 300_000;
import { harness, RESULT_B64 } from "./testHarness";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

const photos = (n: number) => Array.from({ length: n }, (_, i) => `/f/p${i + 1}.jpg`);
const batch = () => useAiEdits.getState().batch!;

/** A service whose answers the test releases one by one; counts the highest concurrency. */
function gatedService(h: ReturnType<typeof harness>) {
  const waiting: Array<() => void> = [];
  let now = 0;
  let peak = 0;
  h.ports.generate = () =>
    new Promise((resolve) => {
      now++;
      peak = Math.max(peak, now);
      waiting.push(() => {
        now--;
        resolve(new Response(JSON.stringify({ edited_b64: RESULT_B64 })));
      });
    });
  return {
    get peak() {
      return peak;
    },
    get waiting() {
      return waiting.length;
    },
    releaseOne: () => waiting.shift()?.(),
  };
}

describe("runEditBatch", () => {
  it("runs three at a time in order and counts every photo", async () => {
    const h = harness();
    const svc = gatedService(h);
    h.s.service = [];
    const done = h.runner.runEditBatch("golden_hour", photos(5));
    await vi.advanceTimersByTimeAsync(0);
    expect(svc.waiting).toBe(3);
    expect(aiBatchMark(useAiEdits.getState(), "/f/p1.jpg")).toBe("running");
    expect(aiBatchMark(useAiEdits.getState(), "/f/p4.jpg")).toBeNull();
    while (svc.waiting > 0) {
      svc.releaseOne();
      await vi.advanceTimersByTimeAsync(0);
    }
    await done;
    expect(svc.peak).toBe(3);
    expect(batch()).toMatchObject({ action: "golden_hour", total: 5, done: 5, failed: [], skipped: [], running: false });
    expect(batch().ok).toEqual(photos(5));
    expect(h.applied.map((a) => a.path)).toEqual(photos(5));
    expect(aiBatchMark(useAiEdits.getState(), "/f/p5.jpg")).toBe("ok");
  });

  it("sorts outcomes: noop counts as ok, busy and skipped as skipped", async () => {
    const h = harness();
    h.s.service.push({ body: { noop: true } }, { status: 500 }, { body: { edited_b64: RESULT_B64 } });
    h.s.awaiting.add("/f/p3.jpg");
    const done = h.runner.runEditBatch("enhance", photos(3));
    await vi.advanceTimersByTimeAsync(200);
    h.s.gen++; // p3 waited for its saved edits; the folder changed meanwhile
    await vi.advanceTimersByTimeAsync(200);
    await done;
    expect(batch()).toMatchObject({ done: 3, ok: ["/f/p1.jpg"], failed: ["/f/p2.jpg"], skipped: ["/f/p3.jpg"] });
    expect(aiBatchMark(useAiEdits.getState(), "/f/p2.jpg")).toBe("failed");
    expect(aiBatchMark(useAiEdits.getState(), "/f/p3.jpg")).toBe("skipped");
  });

  it("retries a busy photo every 2 s and gives up after 90 more tries", async () => {
    const h = harness();
    // three single edits hold every slot for the whole time
    h.s.service.push({ hang: true }, { hang: true }, { hang: true });
    for (const p of ["/o/1.jpg", "/o/2.jpg", "/o/3.jpg"]) void h.runner.runEdit("enhance", { photoPath: p });
    await vi.advanceTimersByTimeAsync(0);
    h.calls.length = 0;
    const done = h.runner.runEditBatch("enhance", ["/f/p1.jpg"]);
    await vi.advanceTimersByTimeAsync(BUSY_RETRY_MS * BUSY_RETRIES - 1);
    expect(batch().running).toBe(true);
    expect(h.calls.filter((c) => c === "stored?")).toHaveLength(BUSY_RETRIES);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(h.calls.filter((c) => c === "stored?")).toHaveLength(BUSY_RETRIES + 1);
    expect(batch()).toMatchObject({ done: 1, skipped: ["/f/p1.jpg"], running: false });
    await vi.advanceTimersByTimeAsync(GENERATE_TIMEOUT_MS);
  });

  it("a busy photo goes on once a slot frees", async () => {
    const h = harness();
    const svc = gatedService(h);
    for (const p of ["/o/1.jpg", "/o/2.jpg", "/o/3.jpg"]) void h.runner.runEdit("enhance", { photoPath: p });
    await vi.advanceTimersByTimeAsync(0);
    const done = h.runner.runEditBatch("enhance", ["/f/p1.jpg"]);
    await vi.advanceTimersByTimeAsync(5 * BUSY_RETRY_MS);
    svc.releaseOne();
    await vi.advanceTimersByTimeAsync(BUSY_RETRY_MS);
    svc.releaseOne();
    svc.releaseOne();
    svc.releaseOne();
    await vi.advanceTimersByTimeAsync(0);
    await done;
    expect(batch().ok).toEqual(["/f/p1.jpg"]);
  });

  it("Cancel queued lets the photos in flight finish and skips the queue", async () => {
    const h = harness();
    const svc = gatedService(h);
    const done = h.runner.runEditBatch("enhance", photos(5));
    await vi.advanceTimersByTimeAsync(0);
    h.runner.cancelBatch();
    while (svc.waiting > 0) {
      svc.releaseOne();
      await vi.advanceTimersByTimeAsync(0);
    }
    await done;
    expect(batch()).toMatchObject({ done: 5, ok: photos(3), skipped: ["/f/p4.jpg", "/f/p5.jpg"], running: false });
    expect(batch().cancelled).toBeUndefined();
    expect(svc.peak).toBe(3);
  });

  it("another folder cancels with its notice; a second batch waits for the first to end", async () => {
    const h = harness();
    const svc = gatedService(h);
    const done = h.runner.runEditBatch("enhance", photos(5));
    await vi.advanceTimersByTimeAsync(0);
    await h.runner.runEditBatch("perfect_sky", photos(2));
    expect(batch().action).toBe("enhance");
    h.s.gen++;
    h.runner.folderChanged();
    expect(h.notices).toEqual([BATCH_FOLDER_CANCEL_TEXT]);
    expect(batch()).toMatchObject({ cancelled: "folder", running: true });
    while (svc.waiting > 0) {
      svc.releaseOne();
      await vi.advanceTimersByTimeAsync(0);
    }
    await done;
    // the three in flight still land in the first folder's photos
    expect(batch()).toMatchObject({ done: 5, ok: photos(3), skipped: ["/f/p4.jpg", "/f/p5.jpg"], running: false });
    h.runner.dismissBatch();
    expect(useAiEdits.getState().batch).toBeNull();
    // a folder change with no batch says nothing
    h.runner.folderChanged();
    expect(h.notices).toHaveLength(1);
  });

  it("without photos nothing starts", async () => {
    const h = harness();
    await h.runner.runEditBatch("enhance", []);
    expect(useAiEdits.getState().batch).toBeNull();
    expect(h.calls).toEqual([]);
  });
});
