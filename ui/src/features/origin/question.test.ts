import { describe, expect, it, vi } from "vitest";
import { droneExif } from "../camera";
import type { ShootOrigin } from "../../domain/photoEdit";
import { createFolderQuestion, type Question, type QuestionPorts } from "./question";
import type { FolderAddressOutcome } from "./resolve";

const found: FolderAddressOutcome = {
  ok: true,
  match: "same",
  text: "12 Main St",
  address: { formatted: "12 Main St, Town", name: "12 Main St", placeId: "P1", lat: 47.37, lon: 8.54 },
  distanceM: 30,
  source: { kind: "files", photos: 3, of: 3 },
};

function setup(over: Partial<QuestionPorts> = {}, outcome: FolderAddressOutcome = found) {
  const world = { gen: 1, folder: "/shoots/12 Main St" as string | null, shown: [] as (Question | null)[], origin: null as ShootOrigin | null };
  const photos = ["a", "b", "c"].map((n, i) => ({
    path: `/shoots/12 Main St/${n}.jpg`,
    exif: droneExif({ lat: 47.37 + i * 1e-4, lon: 8.54, date_time_original: `2024:01:01 10:0${i}:00`, file_size: 1000 + i }),
  }));
  const ports: QuestionPorts = {
    flightData: true,
    localSession: false,
    folder: () => world.folder,
    generation: () => world.gen,
    offline: () => false,
    sidecarsRead: () => true,
    folderOrigin: () => world.origin,
    isSample: () => false,
    walkthroughRunning: () => false,
    photos: () => photos,
    edits: () => ({}),
    scanSidecars: vi.fn(async () => []),
    resolve: vi.fn(async () => outcome),
    probeNow: vi.fn(async () => true),
    warn: vi.fn(),
    applyRemembered: vi.fn((o) => (world.origin = o)),
    show: (q) => world.shown.push(q),
    ...over,
  };
  return { world, ports, q: createFolderQuestion(ports) };
}

describe("the folder question", () => {
  it("sends the folder's names with the photos' middle position and shows the found address", async () => {
    const { world, ports, q } = setup();
    await q.consider();
    expect(ports.resolve).toHaveBeenCalledWith({
      folderName: "12 Main St",
      parentName: "shoots",
      near: { lat: 47.3701, lon: 8.54 },
      fileNames: ["a.jpg", "b.jpg", "c.jpg"],
    });
    expect(world.shown).toEqual([{ folder: "/shoots/12 Main St", step: "question", answer: found }]);
    // Asked once per opening.
    await q.consider();
    expect(ports.resolve).toHaveBeenCalledTimes(1);
  });

  it.each<[string, FolderAddressOutcome, Question]>([
    ["a failed request", { ok: false, reason: "failed" }, { folder: "/shoots/12 Main St", step: "field", text: "", unchecked: true }],
    ["no match", { ok: false, reason: "no_match" }, { folder: "/shoots/12 Main St", step: "field", text: "", unchecked: false }],
    ["too far", { ok: false, reason: "too_far", distanceM: 9000 }, { folder: "/shoots/12 Main St", step: "field", text: "", unchecked: false }],
    ["offline, but the probe finds the network", { ok: false, reason: "offline" }, { folder: "/shoots/12 Main St", step: "field", text: "", unchecked: true }],
  ])("opens the field step for %s", async (_name, outcome, want) => {
    const { world, q } = setup({}, outcome);
    await q.consider();
    expect(world.shown).toEqual([want]);
  });

  it("asks nothing while still offline, and asks once online again", async () => {
    let online = false;
    const resolve = vi.fn(async (): Promise<FolderAddressOutcome> => (online ? found : { ok: false, reason: "offline" }));
    const { world, ports, q } = setup({ resolve, probeNow: vi.fn(async () => online) });
    await q.consider();
    expect(world.shown).toEqual([]);
    expect(ports.probeNow).toHaveBeenCalledTimes(1);
    online = true;
    q.onlineAgain();
    await vi.waitFor(() => expect(world.shown).toHaveLength(1));
    expect(world.shown[0]!.step).toBe("question");
  });

  it.each<[string, Partial<QuestionPorts>]>([
    ["in the local session", { localSession: true }],
    ["while offline", { offline: () => true }],
    ["before the sidecars are read", { sidecarsRead: () => false }],
    ["for the sample folder", { isSample: () => true }],
    ["during the walkthrough", { walkthroughRunning: () => true }],
    ["in calibration mode", { flightData: false }],
    ["without a position", { photos: () => [{ path: "/f/a.jpg", exif: droneExif({ lat: 0.1, lon: 0.2 }) }] }],
    ["for an empty folder name", { folder: () => "/" }],
    ["when every photo has its own origin", { edits: () => new Proxy({}, { get: () => ({ origin: { kind: "drone" } }) }) }],
  ])("sends nothing %s", async (_name, over) => {
    const { world, ports, q } = setup(over);
    await q.consider();
    expect(ports.resolve).not.toHaveBeenCalled();
    expect(world.shown).toEqual([]);
  });

  it("warns and asks nothing when the saved edits cannot be listed, or belong to photos not opened", async () => {
    const failing = setup({ scanSidecars: vi.fn(async () => Promise.reject(new Error("denied"))) });
    await failing.q.consider();
    expect(failing.ports.warn).toHaveBeenCalledWith(expect.stringMatching(/^This folder's saved edits could not be listed, so its address was not asked for\./));
    expect(failing.ports.resolve).not.toHaveBeenCalled();
    const partial = setup({ scanSidecars: vi.fn(async () => ["/shoots/12 Main St/z.jpg"]) });
    await partial.q.consider();
    expect(partial.ports.resolve).not.toHaveBeenCalled();
    expect(partial.ports.warn).not.toHaveBeenCalled();
  });

  it("drops the answer of a folder left meanwhile", async () => {
    let answer!: (o: FolderAddressOutcome) => void;
    const { world, q } = setup({ resolve: () => new Promise((r) => (answer = r)) });
    const asking = q.consider();
    await vi.waitFor(() => expect(answer).toBeTypeOf("function"));
    world.gen = 2;
    world.folder = "/shoots/other";
    q.folderChanged();
    answer(found);
    await asking;
    expect(world.shown).toEqual([]);
  });

  it("applies the remembered decision when the same photos are opened again", async () => {
    const { world, ports, q } = setup();
    await q.consider();
    const origin: ShootOrigin = { kind: "camera", lat: 47.37, lon: 8.54, from: "crossing" };
    q.decide(origin);
    expect(world.shown.at(-1)).toBeNull();
    world.origin = null;
    world.gen = 2;
    q.folderChanged();
    await q.consider();
    expect(ports.applyRemembered).toHaveBeenCalledWith(origin);
    expect(ports.resolve).toHaveBeenCalledTimes(1);
  });
});
