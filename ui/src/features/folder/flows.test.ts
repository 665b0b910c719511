// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { KEYS } from "../../domain/settings";
import { usePhotos } from "../../state/photos";
import { useProject } from "../../state/project";
import { useDialogs } from "../../state/dialogs";
import { useFolderOpening } from "../../state/folderOpening";
import { createFolderFlows, type FolderSeams } from "./flows";
import { clickTick, photosPerRow } from "./chooserModel";
import { chooseFilter, clickPhoto } from "./chooser";
import { useChooser } from "./store";
import { fakeNative, flush, HOLD, resetStores, testPorts } from "./testPorts";

const folder = (dir: string, names: string[]) => names.map((n) => `${dir}/${n}`);
const exifOf = (path: string) => ({ path_seen: path, lat: 47.1, lon: 8.2, xmp_rating: null });
const paths = () => usePhotos.getState().photos.map((p) => p.path);

beforeEach(resetStores);

describe("opening a folder", () => {
  it("shows the list at once, reads EXIF 32 at a time applied in batches of 8 in list order, previews with two readers, and is ready 500 ms after the restore", async () => {
    // The native listing comes in byte order; the filmstrip starts in name order.
    const names = Array.from({ length: 19 }, (_, i) => `img${i + 1}.jpg`);
    names.splice(3, 0, "img3a.DNG");
    names.push("raw2.dng");
    const list = folder("/shoot", names);
    const native = fakeNative({
      list_images: () => [...list].sort(),
      read_exif: () => HOLD,
      read_image_base64: () => HOLD,
      warm_dng_cache: () => null,
    });
    const order: string[] = [];
    let restored!: () => void;
    const seams: FolderSeams = {
      leaveFolder: async () => void order.push("leave"),
      cancelAiBatch: () => void order.push("cancel"),
      listSidecars: async (gen, f, p) => (order.push(`list ${gen} ${f} ${p.length}`), true),
      restore: () => new Promise<void>((r) => (order.push("restore"), (restored = r))),
      ready: (gen) => void order.push(`ready ${gen}`),
      autoAlign: (gen, f) => void order.push(`auto-align ${gen} ${f}`),
    };
    const t = testPorts(native);
    const flows = createFolderFlows(t.ports, seams);
    const done = flows.openFolder("/shoot");
    await flush();

    expect(order).toEqual(["leave", "cancel", "list 1 /shoot 21"]);
    expect(useProject.getState()).toMatchObject({ activeTab: "poi-search", folder: "/shoot", opening: true, shown: list[0], selected: [list[0]] });
    const photos = usePhotos.getState().photos;
    expect(photos.map((p) => p.path)).toEqual(list);
    expect(photos[0]!.base64).toBe(`asset://localhost/${encodeURIComponent(list[0]!)}?v=1`);
    expect(photos[3]!.base64).toBeNull();
    expect(photos.every((p) => p.exif === undefined)).toBe(true);
    expect(JSON.parse(t.storage.data.get(KEYS.lastFolder)!)).toEqual({ path: "/shoot" });

    // EXIF: every request in flight at once (up to 32); the answers are
    // applied in list order by whole batches of 8.
    const open = native.pending("read_exif");
    expect(open.map((c) => c.args.path)).toEqual(list);
    const answer = (k: number) =>
      k === 20 ? open[k]!.reject("unreadable file") : open[k]!.resolve(exifOf(list[k]!));
    const applied = () => usePhotos.getState().photos.map((p) => p.exif !== undefined);
    const upTo = (n: number) => list.map((_, k) => k < n);
    for (let k = 8; k < 16; k++) answer(k);
    for (let k = 0; k < 7; k++) answer(k);
    await flush();
    expect(applied()).toEqual(upTo(0));
    answer(7);
    await flush();
    expect(applied()).toEqual(upTo(16));
    for (let k = 16; k < 20; k++) answer(k);
    await flush();
    expect(applied()).toEqual(upTo(16));
    answer(20);
    await flush();
    expect(applied()).toEqual(upTo(21));
    expect(usePhotos.getState().photos[20]!.exif).toBeNull();
    expect(t.logs.some((l) => l[0] === "[Import] read_exif failed for" && l[1] === list[20])).toBe(true);
    expect(t.events).toEqual([["photo_imported", { hasGps: true, sample: false, reopened: false }]]);

    // DNG previews: two readers at most; the answer replaces the empty image.
    expect(native.pending("read_image_base64").map((c) => c.args.path)).toEqual([list[3], list[20]]);
    native.pending("read_image_base64")[0]!.resolve("data:image/jpeg;base64,AAAA");
    await flush();
    expect(usePhotos.getState().photos[3]!.base64).toBe("data:image/jpeg;base64,AAAA");

    // Ready: 500 ms after the restore, not before; warm-up only then.
    expect(order.at(-1)).toBe("restore");
    await t.clock.advance(2000);
    expect(native.of("warm_dng_cache")).toHaveLength(0);
    restored();
    await flush();
    await t.clock.advance(499);
    expect(useProject.getState().ready).toBe(false);
    await t.clock.advance(1);
    await done;
    expect(useProject.getState()).toMatchObject({ ready: true, opening: false });
    expect(order.slice(-2)).toEqual(["ready 1", "auto-align 1 /shoot"]);
    expect(native.of("warm_dng_cache").map((c) => c.args)).toEqual([{ paths: [list[3], list[20]] }]);
    expect(t.events).toHaveLength(1);
  });

  it("keeps at most 32 EXIF reads in flight and starts one more as each answers", async () => {
    const list = folder("/big", Array.from({ length: 40 }, (_, i) => `p${String(i).padStart(2, "0")}.jpg`));
    const native = fakeNative({ list_images: () => list, read_exif: () => HOLD });
    const t = testPorts(native);
    const done = createFolderFlows(t.ports, {}).openFolder("/big");
    await flush();
    expect(native.pending("read_exif").map((c) => c.args.path)).toEqual(list.slice(0, 32));
    native.pending("read_exif")[5]!.resolve(exifOf(list[5]!));
    await flush();
    expect(native.pending("read_exif").map((c) => c.args.path)).toEqual([...list.slice(0, 5), ...list.slice(6, 33)]);
    while (native.pending("read_exif").length > 0) {
      native.pending("read_exif").forEach((c) => c.resolve(exifOf(c.args.path as string)));
      await flush();
    }
    expect(native.of("read_exif")).toHaveLength(40);
    expect(usePhotos.getState().photos.every((p) => p.exif !== undefined)).toBe(true);
    await t.clock.advance(500);
    await done;
  });

  it("with frames, applies what became whole at most once a frame, in list order, while the reads go on", async () => {
    const list = folder("/f", Array.from({ length: 40 }, (_, i) => `p${String(i).padStart(2, "0")}.jpg`));
    const native = fakeNative({ list_images: () => list, read_exif: () => HOLD });
    const frames: (() => void)[] = [];
    const t = testPorts(native, { nextFrame: (fn) => void frames.push(fn) });
    const done = createFolderFlows(t.ports, {}).openFolder("/f");
    await flush();
    const updates: boolean[][] = [];
    const off = usePhotos.subscribe((s) => updates.push(s.photos.map((p) => p.exif !== undefined)));
    const upTo = (n: number) => list.map((_, k) => k < n);
    const answer = (k: number) => native.of("read_exif")[k]!.resolve(exifOf(list[k]!));

    // Batches 2 and 1 complete, then most of batch 3: nothing is applied before the frame,
    // one frame is asked for, and a new read starts for each answer.
    for (let k = 8; k < 16; k++) answer(k);
    for (let k = 0; k < 8; k++) answer(k);
    for (let k = 16; k < 20; k++) answer(k);
    await flush();
    expect(updates).toEqual([]);
    expect(frames).toHaveLength(1);
    expect(native.of("read_exif")).toHaveLength(40);
    frames.shift()!();
    expect(updates).toEqual([upTo(16)]);

    // The rest, over two frames; a frame with nothing whole to apply changes nothing.
    for (let k = 20; k < 24; k++) answer(k);
    await flush();
    frames.shift()!();
    expect(updates).toEqual([upTo(16), upTo(24)]);
    for (let k = 24; k < 40; k++) answer(k);
    await flush();
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(updates).toEqual([upTo(16), upTo(24), upTo(40)]);
    expect(usePhotos.getState().photos.map((p) => p.exif)).toEqual(list.map(exifOf));
    off();
    await flush();
    await t.clock.advance(500);
    await done;
    expect(useProject.getState().ready).toBe(true);
  });

  it("with frames, a newer opening drops the older one's answers waiting for their frame", async () => {
    const native = fakeNative({ list_images: (a) => folder(a.folderPath as string, ["x.jpg"]), read_exif: () => HOLD });
    const frames: (() => void)[] = [];
    const t = testPorts(native, { nextFrame: (fn) => void frames.push(fn) });
    const flows = createFolderFlows(t.ports, {});
    const a = flows.openFolder("/a");
    await flush();
    native.of("read_exif")[0]!.resolve(exifOf("A"));
    await flush();
    const b = flows.openFolder("/b");
    await flush();
    frames.shift()!();
    await a;
    expect(paths()).toEqual(["/b/x.jpg"]);
    expect(usePhotos.getState().photos[0]!.exif).toBeUndefined();
    native.of("read_exif")[1]!.resolve(exifOf("B"));
    await flush();
    frames.shift()!();
    expect(usePhotos.getState().photos[0]!.exif).toEqual(exifOf("B"));
    await flush();
    await t.clock.advance(500);
    await b;
  });

  it("drops every answer of an older opening once a newer one has begun", async () => {
    const native = fakeNative({
      list_images: (a) => (a.folderPath === "/a" ? HOLD : folder("/b", ["b1.jpg", "b2.dng"])),
      read_exif: () => HOLD,
      read_image_base64: () => HOLD,
      warm_dng_cache: () => null,
    });
    const ready: number[] = [];
    const restores: number[] = [];
    const t = testPorts(native);
    const aligns: number[] = [];
    const flows = createFolderFlows(t.ports, {
      restore: async (g) => void restores.push(g),
      ready: (g) => void ready.push(g),
      autoAlign: (g) => void aligns.push(g),
    });

    // A is still listing when B opens; A's late list changes nothing.
    const a = flows.openFolder("/a");
    await flush();
    const b = flows.openFolder("/b");
    await flush();
    native.of("list_images")[0]!.resolve(folder("/a", ["a1.jpg"]));
    await a;
    expect(paths()).toEqual(["/b/b1.jpg", "/b/b2.dng"]);

    // B's EXIF and preview are pending; C opens; B's answers arrive late.
    native.responders.list_images = () => folder("/c", ["c1.jpg"]);
    const c = flows.openFolder("/c");
    await flush();
    for (const call of native.pending("read_exif").filter((x) => String(x.args.path).startsWith("/b"))) call.resolve(exifOf("B"));
    native.pending("read_image_base64").forEach((x) => x.resolve("data:image/jpeg;base64,QkJC"));
    await b;
    expect(paths()).toEqual(["/c/c1.jpg"]);
    expect(usePhotos.getState().photos[0]!.exif).toBeUndefined();
    // B's second batch never starts.
    expect(native.of("read_exif").map((x) => x.args.path)).toEqual(["/b/b1.jpg", "/b/b2.dng", "/c/c1.jpg"]);

    native.pending("read_exif")[0]!.resolve(exifOf("C"));
    await flush();
    await t.clock.advance(500);
    await c;
    expect(usePhotos.getState()).toMatchObject({ folderLoad: 3 });
    expect(usePhotos.getState().photos[0]!.exif).toEqual(exifOf("C"));
    expect([restores, ready, aligns]).toEqual([[3], [3], [3]]);
    expect(t.events).toEqual([["photo_imported", { hasGps: true, sample: false, reopened: false }]]);
    expect(native.of("warm_dng_cache")).toHaveLength(0);
  });

  it("lets the last request win when leaving the previous folder finishes out of order", async () => {
    const native = fakeNative({ list_images: (a) => folder(a.folderPath as string, ["x.jpg"]), read_exif: () => null });
    const leaves: (() => void)[] = [];
    const t = testPorts(native);
    const flows = createFolderFlows(t.ports, { leaveFolder: () => new Promise<void>((r) => leaves.push(r)) });
    const first = flows.openFolder("/first");
    const second = flows.openFolder("/second");
    leaves[1]!();
    await flush();
    leaves[0]!();
    await t.clock.advance(500);
    await Promise.all([first, second]);
    expect([useProject.getState().folder, paths()]).toEqual(["/second", ["/second/x.jpg"]]);
    expect(native.of("list_images")).toHaveLength(1);
  });

  it("moves the photo the user shows to the front of the preview readers and logs a failed preview", async () => {
    const list = folder("/d", ["d1.dng", "d2.dng", "d3.dng", "d4.dng", "d5.dng"]);
    const native = fakeNative({ list_images: () => list, read_exif: () => null, read_image_base64: () => HOLD });
    const t = testPorts(native);
    void createFolderFlows(t.ports).openFolder("/d");
    await flush();
    expect(native.pending("read_image_base64").map((c) => c.args.path)).toEqual([list[0], list[1]]);
    useProject.setState({ shown: list[4]!, selected: [list[4]!] });
    native.pending("read_image_base64")[0]!.reject("no preview");
    await flush();
    expect(native.pending("read_image_base64").map((c) => c.args.path)).toEqual([list[1], list[4]]);
    expect(t.logs).toContainEqual(["[DNG] preview hydrate failed:", list[0], "no preview"]);
    expect(usePhotos.getState().photos[0]!.base64).toBeNull();
  });

  it("keeps only the chosen photos and remembers the folder as partial (never the sample)", async () => {
    const list = folder("/p", ["1.jpg", "2.jpg", "3.jpg"]);
    const native = fakeNative({ list_images: () => list, read_exif: () => null });
    const t = testPorts(native);
    const flows = createFolderFlows(t.ports, { isSample: (p) => p === "/sample" });
    const cases: [string, string[] | null, unknown][] = [
      ["/p", [list[2]!, list[0]!], { path: "/p", partial: true }],
      ["/p", list, { path: "/p" }],
      ["/sample", null, { path: "/p" }],
    ];
    for (const [path, chosen, stored] of cases) {
      const done = flows.openFolder(path, chosen);
      await flush();
      if (chosen?.length === 2) {
        expect(paths()).toEqual([list[0], list[2]]);
        expect(useProject.getState().partial).toBe(true);
      }
      await t.clock.advance(500);
      await done;
      expect(JSON.parse(t.storage.data.get(KEYS.lastFolder)!)).toEqual(stored);
    }
    // An empty folder is opened and made ready, with no usage event.
    expect(t.events.map((e) => e[1].sample)).toEqual([false, false, true]);
  });

  it("applies the chosen sort again at ready unless it is name ascending", async () => {
    const list = folder("/s", ["img2.jpg", "img10.jpg", "img1.jpg"]);
    const ratings: Record<string, number> = { [list[0]!]: 2, [list[1]!]: 5, [list[2]!]: 0 };
    const native = fakeNative({ list_images: () => list, read_exif: (a) => ({ xmp_rating: ratings[a.path as string] }) });
    const t = testPorts(native);
    const done = createFolderFlows(t.ports).openFolder("/s");
    await flush();
    useProject.setState({ sort: { key: "rating", dir: "asc" } });
    await t.clock.advance(500);
    await done;
    expect(paths()).toEqual([list[1], list[0], list[2]]);
  });

  it("rejects instead of waiting forever when applying an EXIF answer fails", async () => {
    const list = folder("/odd", ["a.jpg", "b.jpg"]);
    const native = fakeNative({ list_images: () => list, read_exif: (a) => exifOf(a.path as string) });
    const t = testPorts(native);
    const exifArrived = () => {
      throw new Error("bad answer");
    };
    await expect(createFolderFlows(t.ports, { exifArrived }).openFolder("/odd")).rejects.toThrow("bad answer");
  });

  it("rejects when the folder cannot be listed and goes back to the start screen", async () => {
    const native = fakeNative({ list_images: () => {
      throw "the shell is gone";
    } });
    const t = testPorts(native);
    const flows = createFolderFlows(t.ports);
    await expect(flows.openFolder("/gone")).rejects.toBe("the shell is gone");
    expect(useProject.getState().folder).toBeNull();
    expect(t.storage.data.has(KEYS.lastFolder)).toBe(false);

    // Through the folder dialog the failure is shown, not thrown.
    native.responders.open_folder = () => "/gone";
    await flows.browseFolder();
    expect(useFolderOpening.getState()).toMatchObject({ busy: false, error: "the shell is gone" });
  });
});

describe("reopening the last folder", () => {
  const stored = (extra: Record<string, string> = {}) => ({
    [KEYS.walkthroughDone]: "1",
    [KEYS.lastFolder]: JSON.stringify({ path: "/last" }),
    ...extra,
  });

  async function reopen(storage: Record<string, string>, check: () => unknown, advance = 0) {
    const native = fakeNative({ folder_check: check, list_images: () => ["/last/a.jpg"], read_exif: () => null });
    const t = testPorts(native);
    for (const [k, v] of Object.entries(storage)) t.storage.setItem(k, v);
    const flows = createFolderFlows(t.ports);
    const done = flows.reopenLastFolder();
    await flush();
    await t.clock.advance(advance);
    await done;
    return { native, t, message: useFolderOpening.getState().reopenMessage, folder: useProject.getState().folder };
  }

  it.each<[string, Record<string, string>, string | null]>([
    ["a first start", { [KEYS.walkthroughDone]: "" }, null],
    ["the setting off", { [KEYS.reopenLastFolder]: "off" }, null],
    ["nothing stored", { [KEYS.lastFolder]: "{\"path\":\"\"}" }, null],
    ["a partial folder", { [KEYS.lastFolder]: JSON.stringify({ path: "/last", partial: true }) },
      "The last folder was not reopened: only some of the photos in /last were open."],
    ["an unfinished reopening", { [KEYS.lastFolderReopening]: "/last" },
      "The last folder was not reopened: /last did not finish opening last time."],
  ])("does not check the folder after %s", async (_, extra, message) => {
    const storage: Record<string, string> = stored(extra);
    if (extra[KEYS.walkthroughDone] === "") delete storage[KEYS.walkthroughDone];
    const r = await reopen(storage, () => "ok");
    expect(r.native.of("folder_check")).toHaveLength(0);
    expect([r.message, r.folder]).toEqual([message, null]);
  });

  it.each([
    ["missing", () => "missing", 0, "The last folder was not reopened: /last was not found."],
    ["denied", () => "denied", 0, "The last folder was not reopened: the system did not let Velmorant read /last."],
    ["unreadable", () => "unreadable", 0, "The last folder was not reopened: /last could not be read."],
    ["a thrown check", () => {
      throw "bridge down";
    }, 0, "The last folder was not reopened: /last could not be read."],
    ["no answer in 5 s", () => HOLD, 5000, "The last folder was not reopened: /last did not answer within 5 seconds."],
  ])("reports %s", async (_, check, advance, message) => {
    const r = await reopen(stored(), check, advance);
    expect([r.message, r.folder]).toEqual([message, null]);
    expect(r.t.storage.data.has(KEYS.lastFolderReopening)).toBe(false);
  });

  it("waits out a slow check without a message before the 5 s", async () => {
    const native = fakeNative({ folder_check: () => HOLD });
    const t = testPorts(native);
    for (const [k, v] of Object.entries(stored())) t.storage.setItem(k, v);
    void createFolderFlows(t.ports).reopenLastFolder();
    await t.clock.advance(4999);
    expect(useFolderOpening.getState().reopenMessage).toBeNull();
    await t.clock.advance(1);
    expect(useFolderOpening.getState().reopenMessage).toContain("did not answer within 5 seconds");
  });

  it("opens with the marker set, clears it once ready, and reports the reopening", async () => {
    const native = fakeNative({ folder_check: () => "ok", list_images: () => ["/last/a.jpg"], read_exif: () => ({ lat: null, lon: null }) });
    const t = testPorts(native);
    for (const [k, v] of Object.entries(stored())) t.storage.setItem(k, v);
    const done = createFolderFlows(t.ports).reopenLastFolder();
    await flush();
    expect(t.storage.data.get(KEYS.lastFolderReopening)).toBe("/last");
    expect(useProject.getState().folder).toBe("/last");
    await t.clock.advance(500);
    await done;
    expect(t.storage.data.has(KEYS.lastFolderReopening)).toBe(false);
    expect(t.events).toEqual([["photo_imported", { hasGps: false, sample: false, reopened: true }]]);
  });

  it("drops its result when the user picks a folder while the check runs", async () => {
    const native = fakeNative({ folder_check: () => HOLD, list_images: (a) => [`${a.folderPath}/x.jpg`], read_exif: () => null, open_folder: () => "/picked" });
    const t = testPorts(native);
    for (const [k, v] of Object.entries(stored())) t.storage.setItem(k, v);
    const flows = createFolderFlows(t.ports);
    const reopening = flows.reopenLastFolder();
    const picked = flows.browseFolder();
    await flush();
    native.pending("folder_check")[0]!.resolve("ok");
    await reopening;
    await t.clock.advance(500);
    await picked;
    expect(useProject.getState().folder).toBe("/picked");
    expect(native.of("list_images").map((c) => c.args.folderPath)).toEqual(["/picked"]);
    expect(t.storage.data.has(KEYS.lastFolderReopening)).toBe(false);
    expect(useFolderOpening.getState().reopenMessage).toBeNull();
  });
});

describe("photo chooser", () => {
  it.each([
    [30, 8], [42, 7], [55, 6], [60, 6], [70, 5], [82, 4], [95, 3],
  ])("shows %i → %i photos per row", (size, perRow) => {
    expect(photosPerRow(size)).toBe(perRow);
  });

  it("toggles by click and gives a Shift+click range the clicked photo's new state", () => {
    const order = ["a", "b", "c", "d", "e"];
    let ticked = clickTick(order, new Set(order), null, "b", false);
    expect([...ticked]).toEqual(["a", "c", "d", "e"]);
    ticked = clickTick(order, ticked, "b", "d", true);
    expect([...ticked].sort()).toEqual(["a", "e"]);
    // Upwards from the last click, now turning photos on.
    ticked = clickTick(order, ticked, "d", "b", true);
    expect([...ticked].sort()).toEqual(["a", "b", "c", "d", "e"]);
  });

  it("lists photos and sidecars together, marks the edited ones, and loads only the ticked photos", async () => {
    const list = folder("/c", ["1.jpg", "2.jpg", "3.jpg", "4.jpg"]);
    const native = fakeNative({
      list_images: () => list,
      scan_sidecars: () => [list[1], list[3], "/c/gone.jpg"],
      read_exif: () => null,
    });
    const t = testPorts(native);
    const flows = createFolderFlows(t.ports);
    const opened = flows.openChooser("/c", false);
    expect(useChooser.getState()).toMatchObject({ listing: true, path: "/c" });
    expect(useDialogs.getState().chooser).toEqual({ path: "/c", keepOpenWhenEmpty: false });
    await opened;
    const c = useChooser.getState();
    expect([c.listing, [...c.edited], [...c.ticked]]).toEqual([false, [list[1], list[3]], list]);
    expect(native.of("scan_sidecars")[0]!.args).toEqual({ folderPath: "/c" });

    chooseFilter("edited");
    expect([...useChooser.getState().ticked]).toEqual([list[1], list[3]]);
    chooseFilter("all");
    clickPhoto(list[0]!, false);
    clickPhoto(list[2]!, true);
    expect([...useChooser.getState().ticked]).toEqual([list[3]]);
    clickPhoto(list[1]!, false);

    const loading = flows.loadFromChooser("ticked");
    await flush();
    expect(useDialogs.getState().chooser).toBeNull();
    expect(paths()).toEqual([list[1], list[3]]);
    await t.clock.advance(500);
    await loading;
    expect(JSON.parse(t.storage.data.get(KEYS.lastFolder)!)).toEqual({ path: "/c", partial: true });
  });

  it("marks nothing when the sidecar listing fails, and opens an empty folder directly unless kept open", async () => {
    const native = fakeNative({
      list_images: (a) => (a.folderPath === "/empty" ? [] : ["/f/1.jpg"]),
      scan_sidecars: () => {
        throw "Failed to list the sidecars in /f: denied";
      },
      read_exif: () => null,
    });
    const t = testPorts(native);
    const flows = createFolderFlows(t.ports);
    await flows.openChooser("/f", false);
    expect(useChooser.getState()).toMatchObject({ scanFailed: true, photos: ["/f/1.jpg"] });
    expect(t.logs).toContainEqual(["[Import] sidecar scan failed for /f; no photo is marked Edited:", "Failed to list the sidecars in /f: denied"]);

    await flows.openChooser("/empty", true);
    expect(useDialogs.getState().chooser).not.toBeNull();
    const direct = flows.openChooser("/empty", false);
    await flush();
    expect(useDialogs.getState().chooser).toBeNull();
    expect(useProject.getState().folder).toBe("/empty");
    await t.clock.advance(500);
    await direct;
  });

  it("opens a dropped or picked folder in the chooser in the select import mode", async () => {
    const native = fakeNative({ list_images: () => ["/m/1.jpg"], scan_sidecars: () => [], read_exif: () => null, open_folder: () => "/m" });
    const t = testPorts(native);
    t.storage.setItem(KEYS.importMode, "select");
    const flows = createFolderFlows(t.ports);
    await flows.openDropped({ folder: "/m", kind: "folder" });
    expect(useDialogs.getState().chooser?.path).toBe("/m");
    expect(useProject.getState().folder).toBeNull();
    flows.closeChooser();
    t.storage.setItem(KEYS.importMode, "all");
    const opening = flows.browseFolder();
    await flush();
    expect(useProject.getState().folder).toBe("/m");
    await t.clock.advance(500);
    await opening;
  });
});
