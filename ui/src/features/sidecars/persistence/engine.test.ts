import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PhotoEditState } from "../../../domain/photoEdit";
import { isAwaiting } from "../../../state/sidecarFolder";
import { parseJson } from "../document";
import { saveFailureCause, SidecarTooLargeError } from "./engine";
import { docText, harness, poi } from "./testHarness";
import { DISK_FULL, FOLDER_GONE, FOLDER_READ_ONLY, TOO_LARGE } from "./texts";

const A = "/f/a.jpg";
const B = "/f/b.jpg";
const C = "/f/c.jpg";
const A2 = "/f/Shoot/a.jpg";
const B2 = "/f/Shoot/b.jpg";
const tick = (ms = 0) => vi.advanceTimersByTimeAsync(ms);
const rated = (r: number) => (s: PhotoEditState) => ({ ...s, rating: r });
const json = (t: string | undefined) => {
  const r = parseJson(t ?? "");
  if (!r.ok) throw new Error("not JSON");
  return JSON.parse(t!) as { meta: Record<string, unknown>; edit: Record<string, unknown> };
};

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2026-03-01T10:00:00.000Z"));
});
afterEach(() => vi.useRealTimers());

describe("saving a photo", () => {
  it("auto-saves 2000 ms after the last change, restarting on every change", async () => {
    const h = harness();
    const done = h.open("/f", ["a.jpg", "b.jpg"]);
    await tick(600);
    await done;
    h.edit(A, rated(3));
    await tick(1500);
    h.edit(A, rated(4));
    await tick(1999);
    expect(h.saves()).toEqual([]);
    await tick(1);
    expect(h.saves()).toEqual([A]);
    expect(json(h.files.get(A)).edit.rating).toBe(4);
    expect(json(h.files.get(A)).meta.appVersion).toBe("desktop/1.4.7");
    expect(h.logs).toContain("[Sidecar] Auto-saved: a.jpg.velmor");
    // Nothing changed since: the next timer writes nothing.
    h.edit(A, (s) => ({ ...s }));
    await tick(2000);
    expect(h.saves()).toEqual([A]);
  });

  it.each([
    ["rating 0 counts as content", { rating: 0 } as PhotoEditState, false, true],
    ["a photo only viewed gets no sidecar", {} as PhotoEditState, false, false],
    ["a flight-data calibration is no content", { calibration: { yawOffset: 1, pitchOffset: 0 }, calibrationSource: "exif" } as PhotoEditState, false, false],
    ["a cleared photo with a sidecar is rewritten", {} as PhotoEditState, true, true],
  ])("%s", async (_name, state, hasSidecar, written) => {
    const h = harness();
    if (hasSidecar) h.files.set(B, docText({ edit: { rating: 2 } }));
    const done = h.open("/f", ["a.jpg", "b.jpg"]);
    await tick(600);
    await done;
    h.m.edits.set(B, state);
    h.show(B);
    h.show(A);
    await tick(0);
    expect(h.saves()).toEqual(written ? [B] : []);
    if (written) expect(h.logs).toContain("[Sidecar] Flushed: b.jpg.velmor");
  });

  it("a reset photo that stays shown gets no sidecar back", async () => {
    const h = harness();
    h.files.set(A, docText({ edit: { rating: 2 } }));
    const done = h.open("/f", ["a.jpg", "b.jpg"]);
    await tick(600);
    await done;
    // The reset empties the state (which arms the auto-save), deletes the file
    // and tells the engine; the photo stays shown.
    h.edit(A, () => ({}));
    await h.store.remove(A);
    h.engine.forgetAfterReset(A);
    await tick(5000);
    expect(h.saves()).toEqual([]);
    expect(h.files.has(A)).toBe(false);
    // Nor when the timer was armed again by a change that leaves nothing to keep.
    h.edit(A, (s) => ({ ...s }));
    await tick(5000);
    expect(h.saves()).toEqual([]);
  });

  it("logs a flush as done only while the same folder is open", async () => {
    const h = harness();
    const done = h.open("/f", ["a.jpg"]);
    await tick(600);
    await done;
    h.edit(A, rated(1));
    const save = h.store.save;
    let release!: () => void;
    let held = true;
    h.store.save = (p, text) => {
      if (!held) return save(p, text);
      held = false;
      return new Promise((r) => (release = () => void save(p, text).then(r)));
    };
    const first = h.engine.flushPhoto(A, false);
    // Another folder opens while that write is on its way (its own flush of the photo is logged).
    void h.open("/g", ["x.jpg"]);
    await tick(0);
    release();
    await first;
    expect(h.logs.filter((l) => l === "[Sidecar] Flushed: a.jpg.velmor")).toHaveLength(1);
  });

  it("logs a failed save and keeps the last text, so the next change tries again", async () => {
    const h = harness();
    const done = h.open("/f", ["a.jpg"]);
    await tick(600);
    await done;
    const save = h.store.save;
    h.store.save = () => Promise.reject(new Error("disk full"));
    h.edit(A, rated(1));
    await tick(2000);
    expect(h.logs).toContain("[Sidecar] Save failed: disk full");
    expect(h.engine.lastText(A)).toBeUndefined();
    h.store.save = save;
    h.edit(A, rated(2));
    await tick(2000);
    expect(json(h.files.get(A)).edit.rating).toBe(2);
  });
});

describe("failed saves", () => {
  const os = (text: string, code: number) => `Failed to write sidecar /f/a.jpg.velmor: ${text} (os error ${code})`;

  it.each([
    [os("No space left on device", 28), DISK_FULL],
    [os("Disk quota exceeded", 122), DISK_FULL],
    [os("Read-only file system", 30), FOLDER_READ_ONLY],
    [os("Permission denied", 13), FOLDER_READ_ONLY],
    [os("No such file or directory", 2), FOLDER_GONE],
    [os("Not a directory", 20), FOLDER_GONE],
    [new SidecarTooLargeError("a.jpg.velmor would be larger"), TOO_LARGE],
    [new RangeError("The JSON text would be longer than 67108864 characters"), TOO_LARGE],
    ["Failed to write sidecar /f/a.jpg.velmor: the target is not a regular file", "the file could not be written (Failed to write sidecar /f/a.jpg.velmor: the target is not a regular file)."],
  ])("names the cause of %s", (error, cause) => {
    expect(saveFailureCause(error)).toBe(cause);
  });

  it("keeps failed photos marked, retries them with the next save and every 5 s, and clears the notice once all are saved", async () => {
    const h = harness();
    const done = h.open("/f/Shoot", ["a.jpg", "b.jpg"]);
    await tick(600);
    await done;
    const save = h.store.save;
    h.store.save = async (p) => {
      h.calls.push(`save ${p}`);
      throw os("Read-only file system", 30);
    };
    h.edit(A2, rated(1));
    await tick(2000);
    expect(h.logs).toContain(`[Sidecar] Save failed: ${os("Read-only file system", 30)}`);
    expect(h.statuses.at(-1)).toEqual({ folder: "Shoot", cause: FOLDER_READ_ONLY, unsaved: [A2] });
    expect(h.m.edits.get(A2)?.rating).toBe(1);
    // Showing another photo flushes the first one again; the second fails as well.
    h.show(B2);
    h.edit(B2, rated(4));
    await tick(2000);
    expect(h.engine.unsaved()).toEqual([A2, B2]);
    expect(h.statuses.at(-1)?.unsaved).toEqual([A2, B2]);
    // The re-check tries one photo every 5 s while saves fail.
    const before = h.saves().length;
    await tick(5000);
    expect(h.saves().length).toBe(before + 1);
    // The folder can be written again: the next change saves it and everything pending.
    h.store.save = save;
    h.edit(B2, rated(5));
    await tick(2000);
    expect(json(h.files.get(B2)).edit.rating).toBe(5);
    expect(json(h.files.get(A2)).edit.rating).toBe(1);
    expect(h.engine.unsaved()).toEqual([]);
    expect(h.statuses.at(-1)).toBeNull();
    expect(h.logs).toContain("[Sidecar] Saving works again; every change is saved.");
    const saves = h.saves().length;
    await tick(20000);
    expect(h.saves().length).toBe(saves);
  });

  it("recovers by the re-check alone, and a flush answers false while the photo cannot be saved", async () => {
    const h = harness();
    const done = h.open("/f/Shoot", ["a.jpg"]);
    await tick(600);
    await done;
    const save = h.store.save;
    h.store.save = () => Promise.reject(os("No space left on device", 28));
    h.edit(A2, rated(2));
    await tick(2000);
    expect(await h.engine.flushAll()).toBe(false);
    expect(h.logs).toContain(`[Sidecar] Flush failed: ${os("No space left on device", 28)}`);
    expect(h.statuses.at(-1)?.cause).toBe(DISK_FULL);
    h.store.save = save;
    await tick(5000);
    expect(json(h.files.get(A2)).edit.rating).toBe(2);
    expect(h.statuses.at(-1)).toBeNull();
  });

  it("catches a failing writer and a text over the native cap: logged, marked and noticed, nothing sent", async () => {
    const h = harness();
    const done = h.open("/f/Shoot", ["a.jpg", "b.jpg"]);
    await tick(600);
    await done;
    h.session.prepareForSave = () => {
      throw new RangeError("The JSON text would be longer than 67108864 characters");
    };
    h.edit(A2, rated(1));
    await tick(2000);
    expect(h.logs).toContain("[Sidecar] Save failed: The JSON text would be longer than 67108864 characters");
    expect(h.statuses.at(-1)).toEqual({ folder: "Shoot", cause: TOO_LARGE, unsaved: [A2] });
    delete h.session.prepareForSave;
    // 22.4 Mi three-byte characters: under the writer's length, over 64 MiB of UTF-8.
    const text = "\u20ac".repeat(22_400_000);
    h.show(B2);
    h.edit(B2, (st) => ({ ...st, freeTexts: [{ id: "t", x: 1, y: 1, content: text }] as never }));
    await tick(2000);
    expect(h.saves()).not.toContain(B2);
    expect(h.engine.unsaved()).toEqual([B2]);
    expect(h.logs.some((l) => l.startsWith("[Sidecar] Save failed: b.jpg.velmor would be larger than 67108864 bytes"))).toBe(true);
  });

  it("names the photos left unsaved when another folder opens, and starts the new folder clean", async () => {
    const h = harness();
    const done = h.open("/f/Shoot", ["a.jpg"]);
    await tick(600);
    await done;
    h.store.save = () => Promise.reject(os("No such file or directory", 2));
    h.edit(A2, rated(3));
    await tick(2000);
    expect(h.statuses.at(-1)?.cause).toBe(FOLDER_GONE);
    const next = h.open("/g", ["c.jpg"]);
    await tick(600);
    await next;
    expect(h.notices.at(-1)).toEqual({ text: 'a.jpg in "Shoot" could not be saved before another folder opened: its changes were not kept.', sticky: true });
    expect(h.statuses.at(-1)).toBeNull();
    expect(h.engine.unsaved()).toEqual([]);
  });
});

describe("documents not read yet", () => {
  it("writes nothing while the listing keeps failing, retries every 5000 ms and at once on Try again", async () => {
    const h = harness();
    h.files.set(A, docText({ edit: { rating: 5 } }));
    h.failNextScans(3);
    const done = h.open("/f", ["a.jpg", "b.jpg"]);
    await tick(0);
    expect(h.logs).toContain("[Sidecar] Scan failed: scan refused");
    expect(h.state().scanFailed).toBe(true);
    expect(isAwaiting(h.state(), B)).toBe(true);
    h.edit(A, rated(1));
    expect(await h.engine.flushPhoto(A, true)).toBe(false);
    await tick(4999);
    expect(h.calls.filter((c) => c.startsWith("scan")).length).toBe(1);
    await tick(1);
    expect(h.calls.filter((c) => c.startsWith("scan")).length).toBe(2);
    h.engine.retryListing();
    await tick(0);
    expect(h.calls.filter((c) => c.startsWith("scan")).length).toBe(3);
    await tick(5000);
    await tick(600);
    await done;
    // The saved edits replace the change made meanwhile; the notice names the photo.
    expect(h.saves()).toEqual([]);
    expect(h.m.edits.get(A)?.rating).toBe(5);
    expect(h.notices).toContainEqual({
      text: "a.jpg was changed before its saved edits were read. Its saved edits are shown; that change was not kept.",
      sticky: true,
    });
  });

  it("names the changes of a folder left while its listing kept failing", async () => {
    const h = harness();
    h.failNextScans(100);
    void h.open("/f", ["a.jpg", "b.jpg", "c.jpg"]);
    await tick(0);
    h.edit(A, rated(1));
    h.edit(C, rated(1));
    void h.open("/g", ["x.jpg"]);
    await tick(0);
    expect(h.notices.at(-1)).toEqual({
      text: 'a.jpg and c.jpg in "f" were changed before their saved edits were read, and the folder closed first: those changes were not kept.',
      sticky: true,
    });
    expect(h.saves()).toEqual([]);
  });

  it("never overwrites an unreadable sidecar until a re-read accepts the photo's edits", async () => {
    const h = harness();
    h.files.set(A, "{ not json");
    h.broken.add(B);
    h.files.set(C, docText({ edit: { rating: 4 } }));
    const done = h.open("/f", ["a.jpg", "b.jpg", "c.jpg"]);
    await tick(600);
    await done;
    expect(h.logs.some((l) => l.startsWith("[Sidecar] Failed to parse /f/a.jpg.velmor: invalid-json ("))).toBe(true);
    expect(h.logs).toContain("[Sidecar] Failed to read or parse /f/b.jpg.velmor: Invalid UTF-8");
    expect(h.logs).toContain("[Sidecar] Found 3 sidecar(s), loading...");
    expect(h.logs).toContain("[Sidecar] Restored: c.jpg");
    expect(h.logs).toContain("[Sidecar] Loaded 1 image state(s), 0 POI(s)");
    expect(h.notices).toEqual([
      {
        text: "a.jpg and b.jpg have saved edits that could not be read. They are not shown and were left as they are; editing one of these photos will replace its saved edits.",
        sticky: true,
      },
    ]);
    // Showing the photos and flushing writes neither file.
    h.show(B);
    h.show(C);
    await tick(2000);
    expect(h.saves()).toEqual([]);
    expect(h.files.get(A)).toBe("{ not json");
    // An edit of B: the re-read still cannot read it, so the edit replaces it.
    h.show(B);
    h.edit(B, rated(2));
    await tick(2000);
    expect(h.logs).toContain("[Sidecar] b.jpg.velmor still cannot be read; this photo's next save replaces it.");
    await tick(0);
    expect(h.saves()).toEqual([B]);
    expect(json(h.files.get(B)).edit.rating).toBe(2);
    expect(h.files.get(A)).toBe("{ not json");
  });

  it("names a boundary above the limit in the notice and leaves its file as it is", async () => {
    const h = harness();
    const points = Array.from({ length: 10001 }, (_, i) => ({ x: i % 640, y: i % 480 }));
    const big = docText({ edit: { boundary: { id: "b", points, closed: true, stroke: {}, fill: {}, outside: {} } } });
    h.files.set(A, big);
    const done = h.open("/f", ["a.jpg"]);
    await tick(600);
    await done;
    expect(h.notices).toEqual([
      {
        text: "a.jpg has saved edits that could not be read. They are not shown and were left as they are; editing this photo will replace them. a.jpg: The boundary has 10001 points, more than the 10000 a boundary may have.",
        sticky: true,
      },
    ]);
    h.show(A);
    await tick(2000);
    expect(h.saves()).toEqual([]);
    expect(h.files.get(A)).toBe(big);
  });
});

describe("read-modify-write", () => {
  it("counts its own writes before each call and gives up after 5 interleaved ones", async () => {
    const h = harness();
    const counted: number[] = [];
    const save = h.store.save;
    h.store.save = (p, t) => (counted.push(h.engine.writesSent(p)), save(p, t));
    h.files.set(A, docText());
    let loads = 0;
    h.setOnLoad(async (p) => {
      loads++;
      await h.engine.deleteSidecar(p); // the session's own write during the load
    });
    const r = await h.engine.readModifyWrite(A, () => "x");
    expect(r).toEqual({ written: null, changing: true });
    expect(loads).toBe(5);
    h.setOnLoad(null);
    const ok = await h.engine.readModifyWrite(A, () => docText({ edit: { rating: 1 } }));
    expect(ok.changing).toBe(false);
    expect(counted).toEqual([6]);
  });

  it("logs a patch that kept meeting the session's own writes", async () => {
    const h = harness();
    const done = h.open("/f", ["a.jpg"]);
    await tick(600);
    await done;
    h.setOnLoad((p) => void h.engine.deleteSidecar(p));
    expect(await h.engine.patchWhenReadable(A, () => "x", h.state().gen)).toBeNull();
    expect(h.logs).toContain("[Sidecar] a.jpg.velmor kept changing while a patch waited; it was left to the session's own saves.");
  });

  it("throws on an unreadable document and keeps only fitting edit references", () => {
    const h = harness();
    const at = { fileName: "a.jpg", appVersion: "desktop/1.4.7", now: "2026-03-01T10:00:00.000Z" };
    expect(() => h.engine.applySidecarEdit("[]", () => {}, at)).toThrow(/^unreadable sidecar \(not-an-velmor\): /);
    const text = docText({
      edit: {
        editVersions: { sky: "/f/.velmorant/a-sky.jpg", tone: "/f/.velmorant/a-tone.jpg" },
        editVersionRefs: { sky: { relPath: ".velmorant/a-sky.jpg" }, tone: { relPath: ".velmorant/a-tone.jpg" } },
      },
    });
    const out = json(
      h.engine.applySidecarEdit(text, (e) => void ((e.editVersions as Record<string, string>).sky = "/f/.velmorant/a-sky-2.jpg"), at),
    );
    expect(out.edit.editVersionRefs).toEqual({ tone: { relPath: ".velmorant/a-tone.jpg" } });
    expect(out.meta.updatedAt).toBe(at.now);
  });
});

describe("background patches", () => {
  async function folderWithPoi() {
    const h = harness();
    const withP = (at: string) =>
      docText({ updatedAt: at, edit: { pois: [poi("p1")], enabledPoiIds: ["p1"], poiOffsets: { p1: { x: 1, y: 2 } } } });
    h.files.set(A, withP("2026-02-01T08:00:00.000Z"));
    h.files.set(B, withP("not a date"));
    h.files.set(C, docText({ edit: { rating: 1 } }));
    const done = h.open("/f", ["a.jpg", "b.jpg", "c.jpg"]);
    await tick(600);
    await done;
    return h;
  }

  it("gives a renamed POI's document its own updatedAt plus 1 ms and skips documents without it", async () => {
    const h = await folderWithPoi();
    await h.engine.renamePoi("p1", "Home");
    const a = json(h.files.get(A));
    expect(a.meta.updatedAt).toBe("2026-02-01T08:00:00.001Z");
    expect((a.edit.pois as { customName?: string }[])[0]!.customName).toBe("Home");
    expect(json(h.files.get(B)).meta.updatedAt).toBe("not a date");
    expect(h.saves()).toEqual([A, B]);
    expect(h.engine.lastText(A)).toBe(h.files.get(A));
  });

  it("leaves an unreadable document as it is and patches the others", async () => {
    const h = await folderWithPoi();
    h.files.set(B, '{"p1": ');
    await h.engine.removePoi("p1");
    expect(h.logs).toContain("[Sidecar] b.jpg names the removed POI but could not be read; left as it is.");
    expect(h.files.get(B)).toBe('{"p1": ');
    const a = json(h.files.get(A));
    expect(a.edit.pois).toEqual([]);
    expect(a.edit.enabledPoiIds).toEqual([]);
    expect(a.edit.poiOffsets).toEqual({});
  });

  it("removes a removed POI from documents read later, which are then written again", async () => {
    const h = harness();
    h.files.set(A, docText({ edit: { rating: 1 } }));
    const first = h.open("/f", ["a.jpg"]);
    await tick(600);
    await first;
    h.files.set(B, docText({ edit: { pois: [poi("p9")], enabledPoiIds: ["p9"], rating: 2 } }));
    // The listing fails, and so does the patch's own listing: B is left to its reading.
    h.failNextScans(2);
    const second = h.open("/f", ["a.jpg", "b.jpg"]);
    await tick(0);
    void h.engine.removePoi("p9");
    await tick(5600);
    await second;
    await tick(0);
    expect(h.m.edits.get(B)?.enabledPoiIds).toEqual([]);
    expect(h.saves()).toContain(B);
    expect(json(h.files.get(B)).edit.enabledPoiIds).toEqual([]);
  });

  it("writes the folder settings into every document and leaves updatedAt", async () => {
    const h = await folderWithPoi();
    const dist = { profileName: "Home", distanceMeasure: "straight" as const, distanceDisplay: "distance" as const, metricKm: true };
    await h.engine.setFolderSettings({ profileDistance: dist });
    for (const [p, at] of [
      [A, "2026-02-01T08:00:00.000Z"],
      [C, "2026-01-01T00:00:00.000Z"],
    ] as const) {
      const d = json(h.files.get(p));
      expect(d.meta.profileDistance).toEqual(dist);
      expect(d.meta.updatedAt).toBe(at);
    }
    const before = h.saves().length;
    await h.engine.setFolderSettings({ profileDistance: dist });
    expect(h.saves().length).toBe(before);
  });

  it("names the folder when a patch cannot list its sidecars, and still patches the photos known to hold the POI", async () => {
    const h = await folderWithPoi();
    h.failNextScans(1);
    await h.engine.renamePoi("p1", "Home");
    expect(h.logs).toContain("[Sidecar] Listing the folder's sidecars failed: scan refused");
    expect(h.notices.at(-1)!.text).toBe(
      'The saved edits of "f" could not be listed, so the last change to its POIs or profile settings reached only the photos read in this session, not the photos left out when it was opened.',
    );
    expect(h.saves()).toEqual([A, B]);
  });
});

describe("restoring a folder", () => {
  it("logs the migration that ran on each document, also one already on the current model", async () => {
    const h = harness();
    h.files.set(A, docText({ edit: { calibration: { yawOffset: 2, pitchOffset: -1 }, calibrationSource: "anchor" } }));
    const done = h.open("/f", ["a.jpg"]);
    await tick(600);
    await done;
    expect(h.logs).toContain("[Sidecar] v2 migration (already-v2): a.jpg");
  });

  it("takes the styles from the newest document, the first read on a tie", async () => {
    const h = harness();
    const styled = (at: string, bg: string, anchor?: string) =>
      docText({ updatedAt: at, edit: { labelStyle: { mode: "standard", bgColor: bg }, ...(anchor ? { anchorStyle: { mode: anchor } } : {}) } });
    h.files.set(A, styled("2026-02-01T00:00:00.000Z", "#111111", "house"));
    h.files.set(B, styled("2026-02-02T00:00:00.000Z", "#222222"));
    h.files.set(C, styled("2026-02-02T00:00:00.000Z", "#333333", "logo"));
    const done = h.open("/f", ["a.jpg", "b.jpg", "c.jpg"]);
    await tick(600);
    await done;
    expect(h.m.label?.bgColor).toBe("#222222");
    expect(h.m.anchor?.mode).toBe("house");
    expect(h.logs).toContain("[Sidecar] Restored label style: standard, #222222");
    expect(h.logs).toContain("[Sidecar] Restored anchor style: house");
  });

  it("names the changed, the unreadable and the newer settings in one notice", async () => {
    const h = harness();
    h.files.set(A, docText({ edit: { rating: 1 } }));
    h.files.set(B, "");
    h.broken.add(B);
    const boundary = {
      id: "block",
      points: [{ x: 0, y: 0, bend: { u: 0.5, v: 0.2 } }, { x: 10, y: 0 }, { x: 10, y: 10 }],
      closed: true,
      stroke: { color: "#ffffff", width: 3 },
      fill: { color: "#ffffff", opacity: 0.2 },
      outside: { color: "#000000", opacity: 0 },
      texts: [],
    };
    h.files.set(C, docText({ edit: { boundary } }));
    h.failNextScans(1); // the edits below land while the listing is retried
    const done = h.open("/f", ["a.jpg", "b.jpg", "c.jpg"]);
    await tick(0);
    h.edit(A, rated(4));
    h.edit(B, rated(4));
    await tick(5600);
    await done;
    expect(h.notices).toEqual([
      {
        text:
          "a.jpg was changed before its saved edits were read. Its saved edits are shown; that change was not kept. " +
          "b.jpg has saved edits that could not be read. They are not shown and were left as they are; editing this photo will replace them. The change made to b.jpg while the folder opened was not kept. " +
          "Some photos have settings from a newer Velmorant (curved sides). This version does not draw them and keeps them in the files.",
        sticky: true,
      },
    ]);
    expect(h.m.edits.get(A)?.rating).toBe(1);
    expect(h.m.edits.has(B)).toBe(false);
  });

  it("reads a folder only after the queued tasks of the same folder, also under another path", async () => {
    const h = harness();
    h.store.realPath = async (p) => (p === "/link" ? "/f" : p);
    h.files.set(A, docText({ edit: { rating: 1 } }));
    let release = () => {};
    void h.engine.enqueueForFolder("/link", () => new Promise<void>((r) => (release = r)));
    const done = h.open("/f", ["a.jpg"]);
    await tick(1000);
    expect(h.calls.filter((c) => c.startsWith("load"))).toEqual([]);
    release();
    await tick(600);
    await done;
    expect(h.calls.filter((c) => c.startsWith("load"))).toEqual([`load ${A}`]);
  });

  it("repairs an unreadable label colour with a notice", async () => {
    const h = harness();
    h.files.set(A, docText({ edit: { labelStyle: { mode: "standard", bgColor: "red" } } }));
    const done = h.open("/f", ["a.jpg"]);
    await tick(600);
    await done;
    expect(h.m.label?.bgColor).toBe("#646cff");
    expect(h.notices.at(-1)!.text).toBe("A label color in this file could not be read, so it now uses the default color.");
  });

  it("does not count the flight-data calibration arriving after the restore as a change", async () => {
    const h = harness();
    h.m.flightData = true;
    h.files.set(A, docText({ edit: { rating: 3 } }));
    h.files.set(B, docText({ edit: { rating: 4 } }));
    const done = h.open("/f", ["a.jpg", "b.jpg"]);
    await tick(600);
    await done;
    // The flight data's calibration lands on every photo once its metadata is read.
    for (const p of [A, B]) h.edit(p, (s) => ({ ...s, calibration: { yawOffset: 2, pitchOffset: -1 }, calibrationSource: "exif" }));
    expect(h.engine.changedSinceRead(A)).toBe(false);
    h.show(B);
    h.show(A);
    await tick(2000);
    expect(h.saves()).toEqual([]);
    h.edit(A, rated(5));
    await tick(2000);
    expect(h.saves()).toEqual([A]);
    expect(h.engine.changedSinceRead(A)).toBe(true);
  });

  it("puts a photo edited while unread and then read without a sidecar into the pending saves", async () => {
    const h = harness();
    h.files.set(B, docText({ edit: { rating: 4 } }));
    h.failNextScans(1);
    const done = h.open("/f", ["a.jpg", "b.jpg"]);
    await tick(0);
    h.edit(A, rated(2)); // the listing has not succeeded yet
    h.edit(B, rated(1));
    expect(h.saves()).toEqual([]);
    await tick(5600);
    await done;
    await tick(0);
    // B's saved edits replace its change; A, without a sidecar, is written.
    expect(new Set(h.saves())).toEqual(new Set([A]));
    expect(json(h.files.get(A)).edit.rating).toBe(2);
    expect(h.m.edits.get(B)?.rating).toBe(4);
  });
});

describe("flushing everything", () => {
  it("writes the shown photo and the pending ones, and answers false when one could not be written", async () => {
    const h = harness();
    const done = h.open("/f", ["a.jpg", "b.jpg"]);
    await tick(600);
    await done;
    h.edit(A, rated(1));
    const all = h.engine.flushAll();
    await tick(0);
    expect(await all).toBe(true);
    expect(h.saves()).toEqual([A]);
    h.edit(A, rated(2));
    h.store.save = () => Promise.reject(new Error("gone"));
    const failed = h.engine.flushAll();
    await tick(0);
    expect(await failed).toBe(false);
    expect(h.logs).toContain("[Sidecar] Flush failed: gone");
  });
});

describe("flushing while the store holds writes back", () => {
  it("answers only once every write already started has been answered", async () => {
    const h = harness();
    const done = h.open("/f", ["a.jpg", "b.jpg"]);
    await tick(600);
    await done;
    const save = h.store.save;
    let release: () => void = () => {};
    const held = new Promise<void>((r) => (release = r));
    h.store.save = async (p, text) => {
      await held;
      return save(p, text);
    };
    h.edit(B, rated(3)); // not the shown photo: written in the background
    h.engine.photosChanged([B]);
    let flushed = false;
    const all = h.engine.flushAll().then((ok) => (flushed = ok));
    await tick(0);
    expect([flushed, h.saves()]).toEqual([false, []]);
    release();
    await all;
    expect([flushed, h.saves()]).toEqual([true, [B]]);
  });
});

describe("AI results for a photo of a closed folder", () => {
  const result = { action: "sky", editedBase: { action: "sky", cachePath: "/f/.velmorant/a-sky.jpg", active: true }, versionPath: "/f/.velmorant/a-sky.jpg" };

  it("writes the closed folder's document directly, and gives up on one never read", async () => {
    const h = harness();
    h.files.set(A, docText({ edit: { rating: 1 } }));
    h.broken.add(B);
    const first = h.open("/f", ["a.jpg", "b.jpg"]);
    await tick(600);
    await first;
    const second = h.open("/g", ["x.jpg"]);
    await tick(600);
    await second;
    expect(await h.engine.persistAiResult(A, result)).toBe(true);
    const a = json(h.files.get(A));
    expect(a.edit.rating).toBe(1);
    expect(a.edit.editVersions).toEqual({ sky: "/f/.velmorant/a-sky.jpg" });
    expect(h.logs).toContain("[Sidecar] AI result written directly to a.jpg.velmor");
    expect(await h.engine.persistAiResult(B, result)).toBe(false);
  });

  it("answers false when the document cannot be read, so the result is retried", async () => {
    const h = harness();
    h.broken.add(A);
    expect(await h.engine.persistAiResult(A, result)).toBe(false);
    expect(h.logs).toContain("[Sidecar] Writing the AI result to a.jpg.velmor failed: Invalid UTF-8");
    expect(h.saves()).toEqual([]);
  });
});

describe("the folder origin in flight-data mode", () => {
  const X = { kind: "address", lat: 47.1, lon: 8.2, name: "Home", address: "Main St 1" };
  const anchorAt = (o: { lat: number; lon: number; name: string; address: string }, extra: Record<string, unknown> = {}) => ({
    pixelX: 100,
    pixelY: 200,
    lat: o.lat,
    lon: o.lon,
    name: o.name,
    address: o.address,
    ...extra,
  });
  const D = "/f/d.jpg";
  const E = "/f/e.jpg";
  const F = "/f/f.jpg";
  const G = "/f/g.jpg";

  async function restoreFolder(flightData: boolean, docs: Record<string, Record<string, unknown>>) {
    const h = harness();
    h.m.flightData = flightData;
    for (const [p, edit] of Object.entries(docs)) h.files.set(p, docText({ edit }));
    const done = h.open("/f", Object.keys(docs).map((p) => p.slice(3)));
    await tick(600);
    await done;
    return h;
  }

  it("counts origins and anchor addresses, then keeps only the origins that differ from the folder's", async () => {
    const h = await restoreFolder(true, {
      [A]: { origin: X },
      [B]: { origin: { ...X, scope: "folder" } },
      // Same point, another name: a different address origin.
      [C]: { origin: { ...X, name: "Shop" } },
      [D]: { origin: { kind: "drone", scope: "photo" } },
      // No origin: the anchor's address counts, and becomes the photo's own origin when it differs.
      [E]: { anchor: anchorAt(X) },
      [F]: { anchor: anchorAt({ lat: 46, lon: 7, name: "Barn", address: "Field 2" }) },
      [G]: { anchor: anchorAt(X, { fromAddress: true }) },
    });
    expect(h.m.origin).toEqual(X);
    const origin = (p: string) => h.m.edits.get(p)?.origin;
    expect(origin(A)).toBeNull();
    expect(origin(B)).toBeNull();
    expect(origin(C)).toEqual({ ...X, name: "Shop" });
    expect(origin(D)).toEqual({ kind: "drone" });
    expect(origin(E) ?? null).toBeNull();
    expect(h.m.edits.get(E)?.anchor?.name).toBe("Home");
    expect(origin(F)).toEqual({ kind: "address", lat: 46, lon: 7, name: "Barn", address: "Field 2" });
    // An anchor placed from an address is placed again from the origin.
    expect(h.m.edits.get(G)?.anchor ?? null).toBeNull();
  });

  it.each([
    ["the first counted wins a tie", { [A]: { origin: { kind: "drone" } }, [B]: { origin: { kind: "camera", lat: 1, lon: 2 } } }, { kind: "drone" }],
    ["photo-scoped origins are not counted", { [A]: { origin: { kind: "drone", scope: "photo" } } }, null],
    [
      "camera origins count by position",
      {
        [A]: { origin: { kind: "camera", lat: 1, lon: 2 } },
        [B]: { origin: { kind: "camera", lat: 3, lon: 4 } },
        [C]: { origin: { kind: "camera", lat: 3, lon: 4, from: "top" } },
      },
      { kind: "camera", lat: 3, lon: 4 },
    ],
  ])("%s", async (_name, docs, expected) => {
    const h = await restoreFolder(true, docs);
    expect(h.m.origin).toEqual(expected);
  });

  it("writes a folder origin the user set into every photo's document, also where there was nothing to save", async () => {
    const h = await restoreFolder(true, { [A]: { rating: 3 } });
    h.m.photos = [A, B, C];
    h.session.prepareForSave = (_p, st) => ({ ...st, origin: st.origin ?? h.m.origin });
    expect(await h.engine.writeFolderOrigin()).toBe(true);
    expect(h.files.has(B)).toBe(false);
    h.m.origin = X as never;
    expect(await h.engine.writeFolderOrigin()).toBe(true);
    const origin = (p: string) => JSON.parse(h.files.get(p) ?? "{}").edit?.origin;
    expect([origin(A), origin(B), origin(C)]).toEqual([X, X, X]);
  });

  it("leaves origins and anchors alone outside flight-data mode", async () => {
    const h = await restoreFolder(false, { [A]: { origin: X }, [B]: { anchor: anchorAt(X, { fromAddress: true }) } });
    expect(h.m.origin).toBeNull();
    expect(h.m.edits.get(A)?.origin).toEqual(X);
    expect(h.m.edits.get(B)?.anchor?.fromAddress).toBe(true);
  });
});

describe("a restore that fails part-way", () => {
  it("treats every photo with a non-empty sidecar as unreadable and writes none of them", async () => {
    const h = harness();
    h.files.set(A, docText({ edit: { rating: 1 } }));
    h.files.set(B, "");
    h.files.set(C, docText({ edit: { rating: 3 } }));
    const setPois = h.session.setPois;
    h.session.setPois = () => {
      throw new Error("store broke");
    };
    const done = h.open("/f", ["a.jpg", "b.jpg", "c.jpg"]);
    await tick(600);
    await done;
    h.session.setPois = setPois;
    expect(h.logs).toContain("[Sidecar] Restore failed: store broke");
    expect(h.state().restored).toBe(true);
    expect([...h.state().unreadable]).toEqual([A, C]);
    expect(h.m.edits.get(A)).toBeUndefined();
    expect(h.notices).toEqual([
      {
        text: "a.jpg and c.jpg have saved edits that could not be read. They are not shown and were left as they are; editing one of these photos will replace its saved edits.",
        sticky: true,
      },
    ]);
    const before = new Map(h.files);
    h.show(C);
    h.edit(C, rated(5));
    h.show(B);
    h.edit(B, rated(2));
    await tick(2500);
    // The photo whose sidecar was empty is written; the unreadable ones are left.
    expect(h.files.get(A)).toBe(before.get(A));
    expect(h.files.get(C)).toBe(before.get(C));
    expect(json(h.files.get(B)).edit.rating).toBe(2);
  });
});

describe("a style chosen while the folder opens", () => {
  const saved = docText({ updatedAt: "2026-02-02T00:00:00.000Z", edit: { labelStyle: { mode: "standard", bgColor: "#222222" } } });
  async function openWhileChoosing(chosen: (restored: Record<string, unknown>) => Record<string, unknown> | null) {
    // The style as this folder restores it, to choose it (or another) while it opens again.
    const first = harness();
    first.files.set(A, saved);
    const done1 = first.open("/f", ["a.jpg"]);
    await tick(600);
    await done1;
    const restored = first.m.label as unknown as Record<string, unknown>;
    const h = harness();
    h.files.set(A, saved);
    h.setOnLoad(() => void (h.m.label = chosen(restored) as never));
    const done = h.open("/f", ["a.jpg"]);
    await tick(600);
    await done;
    expect(h.m.label).toEqual(restored);
    return h.notices;
  }
  const reversed = (o: Record<string, unknown>) => Object.fromEntries(Object.entries(o).reverse());

  it.each([
    ["a different style is replaced with the notice", (r: Record<string, unknown>) => ({ ...r, bgColor: "#abcdef" }), true],
    ["the same style, its keys in another order, passes silently", reversed, false],
    ["no style chosen passes silently", () => null, false],
  ])("%s", async (_name, chosen, notice) => {
    const notices = await openWhileChoosing(chosen);
    expect(notices).toEqual(notice ? [{ text: "The style chosen while this folder was opening was replaced by its saved style.", sticky: false }] : []);
  });
});

describe("the content identity of the shown photo", () => {
  function fakeIdentity() {
    const calls: { paths: readonly string[]; priority?: string; signal?: AbortSignal }[] = [];
    const identity = {
      resolve: (paths: readonly string[], o: { priority?: string; signal?: AbortSignal } = {}) => {
        calls.push({ paths, priority: o.priority, signal: o.signal });
        return new Promise<never>(() => {});
      },
      known: () => undefined,
    };
    return { calls, identity: identity as never };
  }

  it("is asked for 1500 ms after a photo is shown, in the background, and cancelled when another is shown", async () => {
    const f = fakeIdentity();
    const h = harness({ identity: f.identity });
    const done = h.open("/f", ["a.jpg", "b.jpg", "c.jpg"]);
    await tick(600);
    await done;
    h.show(B);
    await tick(1499);
    expect(f.calls).toEqual([]);
    await tick(1);
    expect(f.calls.map((c) => [c.paths, c.priority])).toEqual([[[B], "background"]]);
    expect(f.calls[0]!.signal?.aborted).toBe(false);
    // Another photo: the running request is cancelled; one shown less than 1500 ms is never asked for.
    h.show(C);
    expect(f.calls[0]!.signal?.aborted).toBe(true);
    await tick(1000);
    h.show(A);
    await tick(1500);
    expect(f.calls.map((c) => c.paths)).toEqual([[B], [A]]);
    h.show("/sample/s.jpg");
    await tick(3000);
    expect(f.calls.length).toBe(2);
  });
});
