// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { droneExif, type Logger } from "../camera";
import type { ExifData } from "../../domain/exif";
import type { PhotoEditState } from "../../domain/photoEdit";
import { commands, type Invoke } from "../../platform/commands";
import { useAnchorMode } from "../../state/anchorMode";
import { useAnchorRing } from "../../state/anchorRing";
import { useLastAddress } from "../../state/lastAddress";
import { usePhotos } from "../../state/photos";
import { useProject, type ProjectPlace } from "../../state/project";
import { CALIBRATION_FAILED, CORRECT_ALL_REFUSAL, UNSOLVED_LOG } from ".";
import { customPoiPlace } from "../places";
import { createPositioning } from "./flows";
import { usePositioningUi } from "./store";

interface Call {
  cmd: string;
  params: Record<string, unknown>;
  resolve(v: unknown): void;
  reject(e: unknown): void;
}

/** A command layer whose calls the test answers by hand (or at once through `auto`). */
function fakeNative(auto: Record<string, (params: Record<string, unknown>) => unknown> = {}) {
  const calls: Call[] = [];
  const invoke: Invoke = <T,>(cmd: string, args: Record<string, unknown> = {}) =>
    new Promise<T>((resolve, reject) => {
      const call: Call = { cmd, params: args.params as Record<string, unknown>, resolve: (v) => resolve(v as T), reject };
      calls.push(call);
      const a = auto[cmd];
      if (a) {
        try {
          call.resolve(a(call.params));
        } catch (e) {
          reject(e);
        }
      }
    });
  return { calls, of: (cmd: string) => calls.filter((c) => c.cmd === cmd), commands: commands(invoke) };
}

const flush = async () => {
  for (let i = 0; i < 5; i++) await new Promise<void>((r) => setTimeout(r, 0));
};

const A = "/shoot/a.jpg";
const B = "/shoot/b.jpg";
const PLACES: ProjectPlace[] = [
  { id: "school", name: "Central School", lat: 47.372, lon: 8.541, address: "" },
  { id: "park", name: "Park", customName: "The Green", lat: 47.3705, lon: 8.5435, address: "" },
];
const TOWN_HALL = { lat: 47.3712, lon: 8.5421, name: "Town Hall", address: "1 Main St", placeId: "p-hall" };

function setup(opts: { flightData?: boolean; exif?: ExifData; auto?: Record<string, (p: Record<string, unknown>) => unknown> } = {}) {
  const native = fakeNative(opts.auto);
  const lines: string[] = [];
  const toasts: [string, number][] = [];
  const log: Logger = { info: () => {}, warn: (l) => void lines.push(l) };
  const flows = createPositioning({
    commands: native.commands,
    settings: { sensorScale: 1, projectionModel: "v2" },
    flightData: opts.flightData ?? false,
    log,
    failureToast: (text, ms) => void toasts.push([text, ms]),
  });
  const exif = opts.exif ?? droneExif();
  usePhotos.setState({
    folderLoad: 1,
    photos: [
      { path: A, base64: null, exif },
      { path: B, base64: null, exif: droneExif({ flight_yaw: null }) },
    ],
  });
  useProject.setState({ shown: A, edits: {}, places: [] });
  return { native, flows, lines, toasts };
}

const edits = (path = A): PhotoEditState | undefined => useProject.getState().edits[path];

beforeEach(() => {
  useAnchorMode.setState({ active: false, markingProperty: false });
  useAnchorRing.setState({ ring: null });
  useLastAddress.setState({ address: null });
  usePositioningUi.setState({ reuse: false, declined: {}, correctAll: true, refusal: null });
});

describe("projection", () => {
  it("applies only each photo's latest answer, and nothing after a newer folder opened", async () => {
    const { native, flows } = setup();
    useProject.setState({ places: PLACES, edits: { [A]: { calibration: { yawOffset: 2, pitchOffset: -1 }, yawFineTune: 0.5 } } });
    void flows.project(A);
    void flows.project(A);
    const [first, second] = native.of("project_pois_to_image");
    expect(first!.params).toMatchObject({ yaw_offset: 1.5, pitch_offset: -1 });
    expect(first!.params.pois).toEqual([
      { id: "school", name: "Central School", lat: 47.372, lon: 8.541 },
      { id: "park", name: "The Green", lat: 47.3705, lon: 8.5435 },
    ]);
    second!.resolve([{ id: "school", name: "Central School", x: 10, y: 20, visible: true, distance: 300, bearing: 5 }]);
    await flush();
    first!.resolve([{ id: "park", name: "The Green", x: 1, y: 2, visible: true, distance: 9, bearing: 1 }]);
    await flush();
    expect(edits()!.projectedPois!.map((p) => p.id)).toEqual(["school"]);

    void flows.project(A);
    usePhotos.setState({ folderLoad: 2 });
    native.of("project_pois_to_image")[2]!.resolve([]);
    await flush();
    expect(edits()!.projectedPois).toHaveLength(1);
  });

  it("runs for the shown photo after a calibration, a fine-tune or place-list change, not again for the same inputs", async () => {
    const { native, flows } = setup({ auto: { project_pois_to_image: () => [] } });
    useProject.setState({ places: PLACES });
    const stop = flows.watchProjection();
    expect(native.calls).toHaveLength(0); // not calibrated: nothing to project
    useProject.setState({ edits: { [A]: { calibration: { yawOffset: 3, pitchOffset: 0 } } } });
    await flush();
    useProject.setState({ edits: { [A]: { ...edits()!, rating: 4 } } });
    await flush();
    useProject.setState({ edits: { [A]: { ...edits()!, pitchFineTune: 1.2 } } });
    await flush();
    useProject.setState({ places: PLACES.slice(0, 1) });
    await flush();
    stop();
    expect(native.of("project_pois_to_image").map((c) => [c.params.yaw_offset, c.params.pitch_offset, (c.params.pois as unknown[]).length])).toEqual([
      [3, 0, 2],
      [3, -1.2, 2],
      [3, -1.2, 1],
    ]);
  });
});

describe("anchor calibration (calibration mode)", () => {
  it("click, pick, solved: the anchor and the answer's offsets are stored, the ring goes, the address is remembered", async () => {
    const { native, flows } = setup();
    useProject.setState({ edits: { [A]: { calibration: { yawOffset: 1, pitchOffset: 0 }, calibrationSource: "georef", projectedPois: [] } } });
    flows.enterAnchorMode();
    flows.clickAnchor(A, 1800.5, 1200);
    expect(useAnchorMode.getState().active).toBe(false);
    expect(useAnchorRing.getState().ring).toEqual({ path: A, x: 1800.5, y: 1200 });
    expect(edits()).toEqual({ anchor: { pixelX: 1800.5, pixelY: 1200, lat: 0, lon: 0, name: "", address: "" } });

    const done = flows.calibrateWith(A, { x: 1800.5, y: 1200 }, TOWN_HALL);
    const call = native.of("calibrate_anchor")[0]!;
    expect(call.params).toMatchObject({ anchor_lat: 47.3712, anchor_lon: 8.5421, click_x: 1800.5, click_y: 1200, flight_yaw: 32 });
    call.resolve({ yaw_offset: 6.2, pitch_offset: -2.1, bearing: 40, distance: 250, solved: true });
    expect(await done).toBe(true);
    expect(edits()).toEqual({
      anchor: { pixelX: 1800.5, pixelY: 1200, lat: 47.3712, lon: 8.5421, name: "Town Hall", address: "1 Main St", placeId: "p-hall" },
      anchorLabelOffset: -176,
      calibration: { yawOffset: 6.2, pitchOffset: -2.1 },
    });
    expect(useAnchorRing.getState().ring).toBeNull();
    expect(useLastAddress.getState().address).toMatchObject({ name: "Town Hall", placeId: "p-hall" });
  });

  it("sends a null flight yaw when the photo has none", async () => {
    const { native, flows } = setup({ exif: droneExif({ flight_yaw: null }) });
    flows.clickAnchor(A, 10, 20);
    void flows.calibrateWith(A, { x: 10, y: 20 }, TOWN_HALL);
    expect(native.of("calibrate_anchor")[0]!.params.flight_yaw).toBeNull();
  });

  it.each([
    [
      "an unsolved answer far from the drone: the distance hint for 12 s",
      { lat: 47.64, lon: 8.54 },
      (c: Call) => c.resolve({ yaw_offset: 0, pitch_offset: 0, solved: false }),
      /^The address found \("1 Main St"\) is about 30 km from where this photo was taken — it may be a different suburb/,
      12_000,
      `[Calibrate] ${UNSOLVED_LOG}`,
    ],
    [
      "an unsolved answer near the drone without a heading hint: the general text for 6 s",
      { lat: 47.3712, lon: 8.5421 },
      (c: Call) => c.resolve({ yaw_offset: 0, pitch_offset: 0, solved: false }),
      new RegExp(`^${CALIBRATION_FAILED.replace(/[.()]/g, "\\$&")}$`),
      6_000,
      `[Calibrate] ${UNSOLVED_LOG}`,
    ],
    [
      "a rejected command: the general text for 6 s, the error logged",
      { lat: 47.3712, lon: 8.5421 },
      (c: Call) => c.reject("Missing argument: params"),
      new RegExp(`^${CALIBRATION_FAILED.replace(/[.()]/g, "\\$&")}$`),
      6_000,
      "[Calibrate] calibrate_anchor failed: Missing argument: params",
    ],
  ])("%s; nothing is stored", async (_what, at, answer, text, ms, line) => {
    const { native, flows, toasts, lines } = setup();
    flows.clickAnchor(A, 900, 2900);
    const pending = edits();
    const done = flows.calibrateWith(A, { x: 900, y: 2900 }, { ...TOWN_HALL, ...at });
    answer(native.of("calibrate_anchor")[0]!);
    expect(await done).toBe(false);
    expect(edits()).toBe(pending);
    expect(toasts).toHaveLength(1);
    expect(toasts[0]![0]).toMatch(text);
    expect(toasts[0]![1]).toBe(ms);
    expect(lines).toContain(line);
    expect(useLastAddress.getState().address).toBeNull();
  });

  it("drops an answer for an anchor that has moved meanwhile", async () => {
    const { native, flows } = setup();
    flows.clickAnchor(A, 100, 100);
    const done = flows.calibrateWith(A, { x: 100, y: 100 }, TOWN_HALL);
    flows.clickAnchor(A, 300, 300);
    native.of("calibrate_anchor")[0]!.resolve({ yaw_offset: 5, pitch_offset: 1, solved: true });
    expect(await done).toBe(false);
    expect(edits()!.anchor).toMatchObject({ pixelX: 300, lat: 0 });
    expect(edits()!.calibration).toBeUndefined();
    // and an address for a pixel no longer pending runs nothing
    expect(await flows.calibrateWith(A, { x: 100, y: 100 }, TOWN_HALL)).toBe(false);
    expect(native.of("calibrate_anchor")).toHaveLength(1);
  });

  it("reusing the last address calibrates at the click at once; \"Use: {name}\" does so for a pending anchor", async () => {
    const { native, flows } = setup({ auto: { calibrate_anchor: () => ({ yaw_offset: 4, pitch_offset: -1, solved: true }) } });
    useLastAddress.setState({ address: TOWN_HALL });
    flows.enterAnchorMode({ reuse: true });
    flows.clickAnchor(A, 640, 480);
    await flush();
    expect(native.of("calibrate_anchor")[0]!.params).toMatchObject({ click_x: 640, click_y: 480, anchor_lat: 47.3712 });
    expect(edits()!.calibration).toEqual({ yawOffset: 4, pitchOffset: -1 });

    useProject.setState({ shown: B });
    flows.enterAnchorMode();
    flows.clickAnchor(B, 50, 60);
    await flush();
    expect(native.of("calibrate_anchor")).toHaveLength(1);
    expect(await flows.useLastFor(B)).toBe(true);
    expect(edits(B)!.anchor).toMatchObject({ pixelX: 50, pixelY: 60, name: "Town Hall" });
  });

  it("Reset removes what the calibration placed; Recalibrate also enters anchor mode", () => {
    const { flows } = setup();
    const full: PhotoEditState = {
      anchor: { ...TOWN_HALL, pixelX: 1, pixelY: 2 },
      calibration: { yawOffset: 1, pitchOffset: 2 },
      calibrationSource: "georef",
      migrationOutcome: "carried-approximate",
      projectedPois: [],
      poiOffsets: { a: { x: 1, y: 1 } },
      poiBaseOffsets: { a: { x: 2, y: 2 } },
      enabledPoiIds: ["a"],
      anchorLabelOffset: -20,
      rating: 3,
      yawFineTune: 1,
    };
    useProject.setState({ edits: { [A]: full, [B]: full } });
    flows.reset(A);
    flows.recalibrate(B);
    expect([edits(A), edits(B)]).toEqual([
      { rating: 3, yawFineTune: 1 },
      { rating: 3, yawFineTune: 1 },
    ]);
    expect(useAnchorMode.getState().active).toBe(true);
  });
});

describe("flight-data mode", () => {
  it("keeps the flight data's calibration in step, leaving other sources and failing photos alone", () => {
    const { flows } = setup({ flightData: true });
    usePhotos.setState({
      photos: [
        { path: A, base64: null, exif: droneExif() },
        { path: B, base64: null, exif: droneExif({ camera_model: "AV-3 Pro" }) },
        { path: "/shoot/c.jpg", base64: null, exif: droneExif() },
        { path: "/shoot/d.jpg", base64: null, exif: undefined },
      ],
    });
    useProject.setState({ edits: { "/shoot/c.jpg": { calibration: { yawOffset: 9, pitchOffset: 1 }, calibrationSource: "poi" } } });
    const stop = flows.keepFlightDataInStep();
    expect(useProject.getState().edits).toEqual({
      [A]: { calibration: { yawOffset: 2, pitchOffset: 0 }, calibrationSource: "exif" },
      "/shoot/c.jpg": { calibration: { yawOffset: 9, pitchOffset: 1 }, calibrationSource: "poi" },
    });
    // The metadata changes (a later read): the calibration follows; a reset brings it back.
    usePhotos.setState((s) => ({ photos: s.photos.map((p) => (p.path === A ? { ...p, exif: droneExif({ flight_yaw: 20 }) } : p)) }));
    expect(edits()!.calibration).toEqual({ yawOffset: -10, pitchOffset: 0 });
    useProject.setState({ edits: { ...useProject.getState().edits, [A]: {} } });
    expect(edits()).toEqual({ calibration: { yawOffset: -10, pitchOffset: 0 }, calibrationSource: "exif" });
    stop();
  });

  it("an address for a clicked property runs no command and keeps the flight data's pose", async () => {
    const { native, flows } = setup({ flightData: true });
    useProject.setState({ edits: { [A]: { calibration: { yawOffset: 2, pitchOffset: 0 }, calibrationSource: "exif" } } });
    flows.enterAnchorMode({ markingProperty: true });
    flows.clickAnchor(A, 700, 800);
    expect(await flows.calibrateWith(A, { x: 700, y: 800 }, TOWN_HALL)).toBe(true);
    expect(native.calls).toHaveLength(0);
    expect(edits()).toMatchObject({
      calibration: { yawOffset: 2, pitchOffset: 0 },
      calibrationSource: "exif",
      anchor: { pixelX: 700, pixelY: 800, name: "Town Hall" },
    });
  });

  it("Correct all: a refused drag shows the refusal; an accepted one turns the camera", () => {
    const { flows } = setup({ flightData: true });
    const behind: ProjectPlace = { id: "behind", name: "Station", lat: 47.362, lon: 8.532, address: "" };
    useProject.setState({
      places: [...PLACES, behind],
      edits: { [A]: { calibration: { yawOffset: 2, pitchOffset: 0 }, calibrationSource: "exif" } },
    });
    // A place behind the camera would need it turned round.
    expect(flows.correctAll(A, "behind", { x: 2000, y: 1500 })).toBe(false);
    expect(usePositioningUi.getState().refusal).toEqual({ path: A, text: CORRECT_ALL_REFUSAL });
    expect(flows.correctAll(A, "school", { x: 2000, y: 1500 })).toBe(true);
    expect(edits()!.calibrationSource).toBe("poi");
    expect(usePositioningUi.getState().refusal).toBeNull();
    flows.resetToFlight(A);
    expect(edits()).toEqual({ calibration: { yawOffset: 2, pitchOffset: 0 }, calibrationSource: "exif" });
  });
});

describe("custom POIs", () => {
  it.each([
    ["an uncalibrated photo", null, undefined, { ok: false, message: "Calibrate this image first to place a custom POI." }],
    ["a spot above the horizon", { calibration: { yawOffset: 0, pitchOffset: 0 } }, null, { ok: false, message: "That spot is at/above the horizon — click on the ground/terrain." }],
    ["a failing command", { calibration: { yawOffset: 0, pitchOffset: 0 } }, new Error("boom"), { ok: false, message: "Could not place POI: Error: boom" }],
    ["a ground spot", { calibration: { yawOffset: 0, pitchOffset: 0 } }, [47.3702, 8.5411], { ok: true, lat: 47.3702, lon: 8.5411 }],
  ])("%s", async (_what, state, answer, outcome) => {
    const { flows } = setup({
      auto: {
        unproject_to_gps: () => {
          if (answer instanceof Error) throw answer;
          return answer;
        },
      },
    });
    if (state) useProject.setState({ edits: { [A]: state } });
    expect(await flows.placeCustomPoi(A, { x: 10, y: 2000 })).toEqual(outcome);
  });

  it("names the place as typed, or \"Custom POI\"", () => {
    expect(customPoiPlace({ lat: 1, lon: 2 }, "  Pool ")).toEqual({ name: "Pool", customName: "Pool", lat: 1, lon: 2, address: "" });
    expect(customPoiPlace({ lat: 1, lon: 2 }, " ").name).toBe("Custom POI");
  });
});
