// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import type { ExifData } from "../../domain/exif";
import type { PhotoEditState } from "../../domain/photoEdit";
import { cameraFromExif, droneExif } from "../camera";
import { positionOf } from "../positioning";
import {
  autoAlignedText,
  byRank,
  candidatesOf,
  clusterShoots,
  rankOf,
  runAutoAlign,
  shootCalibrations,
  type AutoAlignPorts,
  type Candidate,
} from "./autoAlign";
import type { AlignResult } from "./result";
import { autoAlignEnabled, georefSettings } from "./settings";

const M_LAT = 1 / 111320;
const LAT = -27.47;
const LON = 153.02;
/** A position `north` and `east` metres from the base point. */
const at = (north: number, east = 0) => ({
  lat: LAT + north * M_LAT,
  lon: LON + (east * M_LAT) / Math.cos((LAT * Math.PI) / 180),
});
const exifAt = (north: number, east = 0, over: Partial<ExifData> = {}): ExifData => ({ ...droneExif(over), ...at(north, east), ...over });

const aligned = (yawOffset: number, k: Partial<{ solverInliers: number; solverRmsPx: number }> = {}): AlignResult => ({
  status: "aligned",
  calibration: { yawOffset, pitchOffset: 0.25 },
  confidence: { serviceMatches: 80, serviceInliers: 61, serviceConfidence: 0.7, solverInliers: k.solverInliers ?? 58, solverRmsPx: k.solverRmsPx ?? 2.49 },
});
const failure = (reason: string, detail?: string) => ({ status: "failed", reason, ...(detail ? { detail } : {}) }) as AlignResult;

describe("enable rule", () => {
  const storage = (v: Record<string, string>) => ({ getItem: (k: string) => v[k] ?? null, setItem() {}, removeItem() {} });
  it.each<{ stored: Record<string, string>; flag: boolean; sample: boolean; url: boolean; runs: boolean; asks: boolean }>([
    { stored: { velmorant_georef_enabled: "on" }, flag: false, sample: false, url: true, runs: true, asks: false },
    { stored: { velmorant_georef_enabled: "off" }, flag: true, sample: false, url: true, runs: false, asks: false },
    { stored: {}, flag: true, sample: false, url: true, runs: true, asks: true },
    { stored: {}, flag: false, sample: false, url: true, runs: false, asks: true },
    { stored: { velmorant_georef_enabled: "yes" }, flag: false, sample: false, url: true, runs: false, asks: true },
    { stored: { velmorant_georef_enabled: "on" }, flag: true, sample: true, url: true, runs: false, asks: false },
    { stored: { velmorant_georef_enabled: "on" }, flag: true, sample: false, url: false, runs: false, asks: false },
    { stored: {}, flag: true, sample: false, url: false, runs: false, asks: false },
  ])("$stored, flag $flag, sample $sample, URL $url → $runs", async ({ stored, flag, sample, url, runs, asks }) => {
    const values: Record<string, string> = { ...stored, ...(url ? { velmorant_georef_url: "https://g.example.test" } : { velmorant_georef_url: "" }) };
    const autoAlignFlag = vi.fn(() => Promise.resolve(flag));
    expect(await autoAlignEnabled({ settings: georefSettings(storage(values)), autoAlignFlag, isSample: sample })).toBe(runs);
    expect(autoAlignFlag).toHaveBeenCalledTimes(asks ? 1 : 0);
  });
});

describe("candidates, shoots and ranks", () => {
  const states: Record<string, PhotoEditState> = {
    "/f/anchored.jpg": { anchor: { pixelX: 1, pixelY: 1, lat: 0, lon: 0, name: "a", address: "" } },
    "/f/calibrated.jpg": { calibration: { yawOffset: 1, pitchOffset: 0 } },
    "/f/poi.jpg": { calibration: { yawOffset: 1, pitchOffset: 0 }, calibrationSource: "poi" },
    "/f/georef.jpg": { calibration: { yawOffset: 1, pitchOffset: 0 }, calibrationSource: "georef" },
    "/f/flight.jpg": { calibration: { yawOffset: 2, pitchOffset: 0 }, calibrationSource: "exif", rating: 3 },
  };
  const photos = [
    { path: "/f/plain.jpg", exif: exifAt(0) },
    { path: "/f/raw.DNG", exif: exifAt(5) },
    // A DNG's default crop is its picture's geometry: the photo is no export.
    { path: "/f/cut.dng", exif: exifAt(5, 0, { picture_crop: { cx: 1758, cy: 1164, w: 3456, h: 2304, angle_deg: 0, orig_w: 3516, orig_h: 2328 } }) },
    { path: "/f/nogps.jpg", exif: droneExif({ lat: null, lon: null }) },
    { path: "/f/nofix.jpg", exif: droneExif({ lat: 0, lon: 0 }) },
    { path: "/f/unread.jpg", exif: undefined },
    { path: "/f/failed.jpg", exif: null },
    { path: "/f/cropped.jpg", exif: exifAt(0, 0, { source_crop: { x: 0, y: 0, width: 10, height: 10 } as never }) },
    { path: "/f/unreadable.jpg", exif: exifAt(0) },
    ...Object.keys(states).map((path) => ({ path, exif: exifAt(0) })),
  ];

  it("takes photos with a position, no source crop, a readable sidecar, no anchor and no calibration of their own", () => {
    const c = candidatesOf(photos, (p) => states[p], (p) => p === "/f/unreadable.jpg", positionOf);
    expect(c.map((x) => [x.path, x.warpable, x.pitch])).toEqual([
      ["/f/plain.jpg", true, -30],
      ["/f/raw.DNG", false, -30],
      ["/f/cut.dng", false, -30],
      ["/f/flight.jpg", true, -30],
    ]);
    expect(c[0]!.position).toEqual(at(0));
  });

  it("groups each photo with the first shoot whose first photo lies within 400 m", () => {
    const cand = (name: string, north: number, east = 0): Candidate => ({ path: name, position: at(north, east), pitch: -20, warpable: true });
    const shoots = clusterShoots([
      cand("a", 0),
      cand("b", 300), // 300 m from a
      cand("c", 600), // 300 m from b but 600 m from a: a shoot of its own
      cand("d", 0, 399), // a's
      cand("e", 900), // c's
      cand("f", 0, -401), // beyond a: its own
    ]);
    expect(shoots.map((s) => s.map((c) => c.path))).toEqual([["a", "b", "d"], ["c", "e"], ["f"]]);
  });

  it.each([
    [true, -25, 0],
    [true, -20, 0],
    [true, -6, 0],
    [true, -5.9, 1],
    [true, -4, 1],
    [true, -25.1, 1],
    [true, -90, 1],
    [true, null, 2],
    [false, -20, 3],
    [false, null, 3],
    [true, -3.9, 4],
    [true, 10, 4],
  ] as const)("warpable %s, pitch %s → rank %s", (warpable, pitch, rank) => {
    expect(rankOf({ path: "p", position: at(0), pitch, warpable })).toBe(rank);
  });

  it("orders a shoot by rank and keeps the folder order within a rank", () => {
    const c = (path: string, pitch: number | null, warpable = true): Candidate => ({ path, position: at(0), pitch, warpable });
    const order = byRank([c("level", -2), c("dng", -20, false), c("steep1", -80), c("good1", -20), c("nopitch", null), c("good2", -10), c("steep2", -45)]);
    expect(order.map((x) => x.path)).toEqual(["good1", "good2", "steep1", "steep2", "nopitch", "dng", "level"]);
  });

  it.each([
    [1, 0, "Auto-aligned 1 shoot — click an anchor anytime for precision"],
    [1, 1, "Auto-aligned 1 shoot (+1 photos propagated) — click an anchor anytime for precision"],
    [2, 0, "Auto-aligned 2 shoots — click an anchor anytime for precision"],
    [3, 14, "Auto-aligned 3 shoots (+14 photos propagated) — click an anchor anytime for precision"],
  ])("%s shoots, %s propagated → %s", (n, m, text) => expect(autoAlignedText(n, m)).toBe(text));

  it("gives the aligned photo 'georef', the rest of its shoot 'georef-propagated', only where no calibration or anchor came meanwhile", () => {
    const shoot = ["/f/a.jpg", "/f/b.jpg", "/f/c.dng", "/f/d.jpg", "/f/e.jpg"].map((path) => ({ path, position: at(0), pitch: -20, warpable: true }));
    const now: Record<string, PhotoEditState> = {
      "/f/a.jpg": { rating: 4, calibration: { yawOffset: 9, pitchOffset: 0 }, calibrationSource: "exif", migrationOutcome: "carried-approximate" },
      "/f/c.dng": { anchor: { pixelX: 1, pixelY: 1, lat: 0, lon: 0, name: "a", address: "" } },
      "/f/d.jpg": { calibration: { yawOffset: 3, pitchOffset: 1 } },
    };
    const cal = { yawOffset: 4.5, pitchOffset: -0.5 };
    const { changes, propagated } = shootCalibrations(shoot, "/f/a.jpg", cal, (p) => now[p]);
    expect(propagated).toBe(2);
    expect(changes).toEqual([
      ["/f/a.jpg", { rating: 4, calibration: cal, calibrationSource: "georef" }],
      ["/f/b.jpg", { calibration: cal, calibrationSource: "georef-propagated" }],
      ["/f/e.jpg", { calibration: cal, calibrationSource: "georef-propagated" }],
    ]);
  });
});

describe("runAutoAlign", () => {
  interface Photo {
    path: string;
    exif: ExifData | null;
  }
  function harness(photos: Photo[], results: Record<string, AlignResult | AlignResult[]>, o: { enabled?: boolean; gen?: { value: number } } = {}) {
    const logs: string[] = [];
    const toasts: string[] = [];
    const states: Record<string, PhotoEditState> = {};
    const tried: string[] = [];
    const gen = o.gen ?? { value: 1 };
    const ports: AutoAlignPorts = {
      enabled: () => Promise.resolve(o.enabled ?? true),
      current: (g) => g === gen.value,
      photos: () => photos,
      photoState: (p) => states[p],
      sidecarUnreadable: () => false,
      positionOf,
      describe: (exif) => cameraFromExif(exif, { sensorScale: 1, projectionModel: "v2" }),
      align: (path, d) => {
        tried.push(path);
        expect(d.gimbalPitch).toBe(photos.find((p) => p.path === path)!.exif!.gimbal_pitch);
        const r = results[path] ?? failure("service-low-confidence", "no pairs");
        return Promise.resolve(Array.isArray(r) ? r.shift()! : r);
      },
      setPhotoStates: (changes) => {
        for (const [p, s] of changes) states[p] = s;
      },
      showToast: (t) => toasts.push(t),
      log: (...a) => logs.push(a.map(String).join(" ")),
    };
    return { ports, logs, toasts, states, tried, gen };
  }

  const shootA = [
    { path: "/f/A1.JPG", exif: exifAt(0, 0, { gimbal_pitch: -20 }) },
    { path: "/f/A2.jpg", exif: exifAt(100, 0, { gimbal_pitch: -20 }) },
  ];
  const dngShoot = [
    { path: "/f/B1.dng", exif: exifAt(5000) },
    { path: "/f/B2.DNG", exif: exifAt(5010) },
  ];
  const levelShoot = [{ path: "/f/C1.jpg", exif: exifAt(-5000, 0, { gimbal_pitch: -2 }) }];

  it("aligns a shoot, propagates to the rest, logs every step and shows the notice", async () => {
    const h = harness([...shootA, ...dngShoot, ...levelShoot], {
      "/f/A1.JPG": aligned(6.2, { solverInliers: 31, solverRmsPx: 2.5 }),
      "/f/C1.jpg": failure("pitch-outside-envelope", "pitch -2.0°"),
    });
    expect(await runAutoAlign(h.ports, 1, "/f")).toEqual({ shoots: 1, propagated: 1 });
    expect(h.logs).toEqual([
      "[Georef] auto-align: 5 candidate(s), 3 shoot cluster(s)",
      "[Georef] aligned A1.JPG: 31 inliers, rms 3px (service 61/80)",
      "[Georef] shoot cluster of 2: no warpable photo (DNG warp path pending) — skipped",
      "[Georef] C1.jpg: pitch-outside-envelope (pitch -2.0°)",
    ]);
    expect(h.tried).toEqual(["/f/A1.JPG", "/f/C1.jpg"]);
    expect(h.states).toEqual({
      "/f/A1.JPG": { calibration: { yawOffset: 6.2, pitchOffset: 0.25 }, calibrationSource: "georef" },
      "/f/A2.jpg": { calibration: { yawOffset: 6.2, pitchOffset: 0.25 }, calibrationSource: "georef-propagated" },
    });
    expect(h.toasts).toEqual(["Auto-aligned 1 shoot (+1 photos propagated) — click an anchor anytime for precision"]);
  });

  it("tries at most the first three warpable photos of a shoot, in rank order", async () => {
    const shoot = [-2, -50, -20, null, -15, -10].map((pitch, i) => ({ path: `/f/P${i}.jpg`, exif: exifAt(i, 0, { gimbal_pitch: pitch }) }));
    const h = harness([...shoot, { path: "/f/raw.dng", exif: exifAt(3) }], { "/f/P3.jpg": aligned(1) });
    expect(await runAutoAlign(h.ports, 1, "/f")).toEqual({ shoots: 0, propagated: 0 });
    expect(h.tried).toEqual(["/f/P2.jpg", "/f/P4.jpg", "/f/P5.jpg"]);
    expect(h.logs.slice(1)).toEqual([
      "[Georef] P2.jpg: service-low-confidence (no pairs)",
      "[Georef] P4.jpg: service-low-confidence (no pairs)",
      "[Georef] P5.jpg: service-low-confidence (no pairs)",
    ]);
    expect(h.states).toEqual({});
    expect(h.toasts).toEqual([]);
  });

  it("goes on to the next photo after a low confidence, and the DNG of the shoot is propagated to", async () => {
    const h = harness([...shootA, { path: "/f/A3.dng", exif: exifAt(50) }], {
      "/f/A1.JPG": failure("service-low-confidence", "cloud"),
      "/f/A2.jpg": aligned(-3),
    });
    expect(await runAutoAlign(h.ports, 1, "/f")).toEqual({ shoots: 1, propagated: 2 });
    expect(h.states["/f/A2.jpg"]!.calibrationSource).toBe("georef");
    expect(h.states["/f/A1.JPG"]!.calibrationSource).toBe("georef-propagated");
    expect(h.states["/f/A3.dng"]!.calibrationSource).toBe("georef-propagated");
  });

  it.each([
    ["service-unreachable", "HTTP 500"],
    ["service-unreachable", undefined],
    ["no-service-url", undefined],
  ])("%s (%s) ends the whole run", async (reason, detail) => {
    const far = [{ path: "/f/Z.jpg", exif: exifAt(9000, 0, { gimbal_pitch: -20 }) }];
    const h = harness([...shootA, ...far], { "/f/A1.JPG": failure(reason, detail), "/f/Z.jpg": aligned(1) });
    await runAutoAlign(h.ports, 1, "/f");
    expect(h.tried).toEqual(["/f/A1.JPG"]);
    expect(h.logs[1]).toBe(`[Georef] A1.JPG: ${reason}${detail ? ` (${detail})` : ""}`);
    expect(h.toasts).toEqual([]);
  });

  it("keeps shoots aligned before the service went away, and says so", async () => {
    const far = [{ path: "/f/Z.jpg", exif: exifAt(9000, 0, { gimbal_pitch: -20 }) }];
    const h = harness([...shootA, ...far], { "/f/A1.JPG": aligned(2), "/f/Z.jpg": failure("service-unreachable", "timed out") });
    expect(await runAutoAlign(h.ports, 1, "/f")).toEqual({ shoots: 1, propagated: 1 });
    expect(h.toasts).toEqual(["Auto-aligned 1 shoot (+1 photos propagated) — click an anchor anytime for precision"]);
  });

  it("leaves a photo alone that took an anchor while its shoot was being aligned", async () => {
    const h = harness(shootA, {});
    const anchor = { pixelX: 1, pixelY: 1, lat: 0, lon: 0, name: "a", address: "" };
    h.ports.align = async () => {
      h.states["/f/A2.jpg"] = { anchor };
      return aligned(5);
    };
    expect(await runAutoAlign(h.ports, 1, "/f")).toEqual({ shoots: 1, propagated: 0 });
    expect(h.states["/f/A2.jpg"]).toEqual({ anchor });
    expect(h.toasts).toEqual(["Auto-aligned 1 shoot — click an anchor anytime for precision"]);
  });

  it("stops without a change when another folder opened during an alignment or the enable check", async () => {
    const h = harness(shootA, { "/f/A1.JPG": aligned(5) });
    const align = h.ports.align;
    h.ports.align = async (p, d) => {
      h.gen.value = 2;
      return align(p, d);
    };
    expect(await runAutoAlign(h.ports, 1, "/f")).toBeNull();
    expect(h.states).toEqual({});
    expect(h.toasts).toEqual([]);

    const g = harness(shootA, { "/f/A1.JPG": aligned(5) });
    g.ports.enabled = async () => {
      g.gen.value = 2;
      return true;
    };
    expect(await runAutoAlign(g.ports, 1, "/f")).toBeNull();
    expect(g.tried).toEqual([]);
    expect(g.logs).toEqual([]);
  });

  it("does nothing when not enabled", async () => {
    const h = harness(shootA, { "/f/A1.JPG": aligned(5) }, { enabled: false });
    expect(await runAutoAlign(h.ports, 1, "/f")).toBeNull();
    expect([h.tried, h.logs, h.toasts]).toEqual([[], [], []]);
  });

  it("logs a crash of the run and changes nothing", async () => {
    const h = harness(shootA, {});
    const boom = new Error("boom");
    h.ports.align = () => Promise.reject(boom);
    expect(await runAutoAlign(h.ports, 1, "/f")).toBeNull();
    expect(h.logs.at(-1)).toBe("[Georef] auto-align crashed: Error: boom");
    expect(h.states).toEqual({});
  });
});
