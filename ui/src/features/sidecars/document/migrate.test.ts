// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Anchor } from "../../../domain/photoEdit";
import {
  CALIBRATION_CARRIED_MESSAGE,
  CALIBRATION_RESOLVED_MESSAGE,
  buildSidecarDocument,
  calibrationMigrator,
  migrateCalibration,
  readSidecarIntoState,
  serializeSidecar,
  wrapDegrees,
  type MigrationInput,
} from "./index";
import { stubSolvers, type StubDescription } from "./testSupport";

const camera: StubDescription = { lat: 47.1, lon: 8.5, gimbalYaw: 100, gimbalPitch: -30, flightYaw: null, degPerPx: 0.02 };
/** An anchor 400 px right of and 100 px above the centre: +8 degrees of yaw, +2 of pitch for the stub. */
const anchor: Anchor = { pixelX: 900, pixelY: 400, lat: 47.11, lon: 8.51, name: "Home", address: "" };
const calibration = { yawOffset: 178, pitchOffset: -1.5 };
const fineTune = { yawFineTune: 0.7, pitchFineTune: -0.3 };

type Row = [
  name: string,
  model: "v1" | "v2",
  edit: Partial<MigrationInput>,
  cam: StubDescription | null,
  outcome: string | null,
  result: { yaw?: number; pitch?: number; calibration?: null; fineTune?: boolean; source?: boolean; migrationOutcome?: boolean },
  warning: string | null,
];

const base: MigrationInput = { calibration: null, anchor: null, fineTune, calibrationSource: "georef" };

const ROWS: Row[] = [
  // Running the pinhole model.
  ["a legacy calibration without an anchor is carried over with the bias (178 -> -178.6)", "v2", { calibration }, camera, "carried-approximate", { yaw: -178.6, pitch: -1.5, fineTune: true, source: true, migrationOutcome: true }, CALIBRATION_CARRIED_MESSAGE],
  ["a legacy calibration with a solvable anchor is solved again; fine tune and source go", "v2", { calibration, anchor }, camera, "anchor-solved", { yaw: 8, pitch: 2, fineTune: false, source: false, migrationOutcome: false }, CALIBRATION_RESOLVED_MESSAGE],
  ["a legacy anchor without a calibration is solved without a warning", "v2", { anchor }, camera, "anchor-solved", { yaw: 8, pitch: 2 }, null],
  ["a legacy document without calibration or anchor", "v2", {}, camera, "no-calibration", { calibration: null, fineTune: true }, null],
  ["a pinhole document stays as it is", "v2", { projectionModel: "v2", calibration, anchor }, camera, "already-v2", { yaw: 178, pitch: -1.5, fineTune: true, source: true, migrationOutcome: false }, null],
  ["a carried-over calibration is solved once the anchor allows it", "v2", { projectionModel: "v2", migrationOutcome: "carried-approximate", calibration, anchor }, camera, "anchor-solved", { yaw: 8, pitch: 2, fineTune: false }, CALIBRATION_RESOLVED_MESSAGE],
  ["a carried-over calibration stays (no second bias) and says so again", "v2", { projectionModel: "v2", migrationOutcome: "carried-approximate", calibration }, camera, "carried-approximate", { yaw: 178, pitch: -1.5, migrationOutcome: true }, CALIBRATION_CARRIED_MESSAGE],
  ["no drone position: carried over", "v2", { calibration, anchor }, { ...camera, lat: 0.2, lon: 0.1 }, "carried-approximate", { yaw: -178.6 }, CALIBRATION_CARRIED_MESSAGE],
  ["no camera description: carried over", "v2", { calibration, anchor }, null, "carried-approximate", { yaw: -178.6 }, CALIBRATION_CARRIED_MESSAGE],
  ["a pending anchor (not located) is not solved", "v2", { calibration, anchor: { ...anchor, lat: 0, lon: 0 } }, camera, "carried-approximate", { yaw: -178.6 }, CALIBRATION_CARRIED_MESSAGE],
  ["more than 45 degrees of yaw from the gimbal: not solved", "v2", { calibration, anchor: { ...anchor, pixelX: 2800 } }, camera, "carried-approximate", { yaw: -178.6 }, CALIBRATION_CARRIED_MESSAGE],
  ["46 degrees from the gimbal but near the flight yaw: solved", "v2", { calibration, anchor: { ...anchor, pixelX: 2800 } }, { ...camera, flightYaw: 140 }, "anchor-solved", { yaw: 46 }, CALIBRATION_RESOLVED_MESSAGE],
  ["more than 30 degrees of pitch: not solved", "v2", { calibration, anchor: { ...anchor, pixelY: -1100 } }, camera, "carried-approximate", { yaw: -178.6 }, CALIBRATION_CARRIED_MESSAGE],
  ["29 degrees of pitch: solved", "v2", { calibration, anchor: { ...anchor, pixelY: -950 } }, camera, "anchor-solved", { pitch: 29 }, CALIBRATION_RESOLVED_MESSAGE],
  // Running the legacy model: only pinhole documents migrate.
  ["a pinhole document solvable from its anchor gets the legacy formulas and no fine tune", "v1", { projectionModel: "v2", calibration, anchor }, camera, "anchor-solved", { yaw: 8 - 3.4, pitch: 2, fineTune: false, source: false }, CALIBRATION_RESOLVED_MESSAGE],
  ["a pinhole calibration without an anchor loses the bias", "v1", { projectionModel: "v2", calibration: { yawOffset: -178, pitchOffset: 1 } }, camera, "carried-approximate", { yaw: 178.6, pitch: 1, migrationOutcome: true }, CALIBRATION_CARRIED_MESSAGE],
  ["a pinhole document without calibration or anchor", "v1", { projectionModel: "v2" }, camera, "no-calibration", { calibration: null }, null],
  ["a legacy document is not migrated", "v1", { calibration, anchor }, camera, null, { yaw: 178, pitch: -1.5, fineTune: true, source: true }, null],
];

describe("migrateCalibration", () => {
  it.each(ROWS)("%s", (_name, model, edit, cam, outcome, result, warning) => {
    const r = migrateCalibration({ ...base, ...edit }, cam, model, stubSolvers);
    expect(r.outcome).toBe(outcome);
    if (result.calibration === null) expect(r.calibration).toBeNull();
    if (result.yaw !== undefined) expect(r.calibration!.yawOffset).toBeCloseTo(result.yaw, 9);
    if (result.pitch !== undefined) expect(r.calibration!.pitchOffset).toBeCloseTo(result.pitch, 9);
    if (result.fineTune !== undefined) expect(r.fineTune).toEqual(result.fineTune ? fineTune : null);
    if (result.source !== undefined) expect(r.calibrationSource).toBe(result.source ? "georef" : undefined);
    if (result.migrationOutcome !== undefined) expect(r.migrationOutcome).toBe(result.migrationOutcome ? "carried-approximate" : undefined);
    expect(r.warnings.map((w) => [w.code, w.message])).toEqual(warning ? [["calibration-migrated", warning]] : []);
  });

  it.each([
    [181.4, -178.6],
    [-180, -180],
    [180, -180],
    [539, 179],
    [-541, 179],
    [0, 0],
  ])("wraps %d degrees to %d", (a, w) => expect(wrapDegrees(a)).toBeCloseTo(w, 9));

  it("keeps an angle already in range exactly, so a carried 1 is written as 4.4", () => {
    expect(wrapDegrees(1 + 3.4)).toBe(4.4);
    expect(migrateCalibration({ ...base, calibration: { yawOffset: 1, pitchOffset: 0 } }, null, "v2", stubSolvers).calibration).toEqual({ yawOffset: 4.4, pitchOffset: 0 });
  });

  it("says at every read that a calibration is still carried over, and shifts it only once", async () => {
    const ctx = { model: "v2" as const, camera, photoPath: "/f/a.jpg", cacheDir: null, pathExists: async () => false, migrate: calibrationMigrator(stubSolvers) };
    let text = JSON.stringify({ meta: { schemaVersion: 1 }, edit: { calibration, anchor: null } });
    for (let read = 1; read <= 3; read++) {
      const r = await readSidecarIntoState(text, ctx);
      if (!r.ok) throw new Error(r.detail);
      expect(r.warnings.map((w) => w.message)).toEqual([CALIBRATION_CARRIED_MESSAGE]);
      expect(r.state.calibration!.yawOffset).toBeCloseTo(-178.6, 9);
      text = serializeSidecar(
        buildSidecarDocument({
          photoPath: "/f/a.jpg", fileName: "a.jpg", exif: null, state: r.state, pois: [], labelStyle: null, anchorStyle: null, model: "v2",
          appVersion: "desktop/1.4.7", now: `2025-01-0${read}T00:00:00.000Z`, lastText: text, fontName: () => undefined,
          newBoundaryLook: { stroke: { color: "#FFFFFF", width: 3 }, fill: { color: "#FFFFFF", opacity: 0 }, outside: { color: "#000000", opacity: 0.4 } },
        }),
      );
      expect(JSON.parse(text).edit).toMatchObject({ projectionModel: "v2", migrationOutcome: "carried-approximate" });
    }
  });
});
