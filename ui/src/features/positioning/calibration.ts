// The pure cores of projection and anchor calibration: the command requests,
// which projection answer counts, what an answer does to the photo's state,
// and the texts shown when it fails.
import { buildProjectionParams, haversineKm, wrapAngle, type CameraSettings, type Logger, type ProjectionFields } from "../camera";
import { num, type ExifData } from "../../domain/exif";
import type { Anchor, PhotoEditState } from "../../domain/photoEdit";
import { positionOf } from "./gps";
import { defaultAnchorLabelOffset, effectiveOffsets } from "./flightData";

export interface PoiRef {
  id: string;
  /** The POI's display name. */
  name: string;
  lat: number;
  lon: number;
}

export interface ProjectionRequest extends ProjectionFields {
  pois: PoiRef[];
  yaw_offset: number;
  pitch_offset: number;
}

/** `project_pois_to_image` params: the camera fields, the POIs and the calibration less the fine tune. */
export function projectionRequest(
  exif: ExifData,
  pois: readonly PoiRef[],
  state: PhotoEditState | undefined,
  settings: CameraSettings,
  log: Logger,
): ProjectionRequest {
  const off = effectiveOffsets(state, state?.calibration ?? null);
  return {
    ...buildProjectionParams(exif, settings, log),
    pois: pois.map((p) => ({ id: p.id, name: p.name, lat: p.lat, lon: p.lon })),
    yaw_offset: off.yawOffset,
    pitch_offset: off.pitchOffset,
  };
}

/** Numbers each photo's requests; only the latest one's answer is applied. */
export function createLatestOnly() {
  const latest = new Map<string, number>();
  return {
    begin(key: string): number {
      const n = (latest.get(key) ?? 0) + 1;
      latest.set(key, n);
      return n;
    },
    isLatest(key: string, n: number): boolean {
      return latest.get(key) === n;
    },
  };
}

// ---- anchor calibration ----------------------------------------------------------

export interface PickedPlace {
  lat: number;
  lon: number;
  name: string;
  address: string;
  placeId?: string | null;
}

export interface CalibrationRequest extends ProjectionFields {
  anchor_lat: number;
  anchor_lon: number;
  click_x: number;
  click_y: number;
  flight_yaw: number | null;
}

export function calibrationRequest(
  exif: ExifData,
  place: { lat: number; lon: number },
  click: { x: number; y: number },
  settings: CameraSettings,
  log: Logger,
): CalibrationRequest {
  return {
    ...buildProjectionParams(exif, settings, log),
    anchor_lat: place.lat,
    anchor_lon: place.lon,
    click_x: click.x,
    click_y: click.y,
    flight_yaw: num(exif.flight_yaw),
  };
}

/** A clicked anchor still waiting for its address. */
export function isPendingAnchor(a: Anchor | null | undefined): boolean {
  return !!a && a.lat === 0 && a.lon === 0 && a.name === "" && a.address === "";
}

/**
 * A click in anchor mode: the pending anchor at that pixel. Outside flight-data
 * mode the calibration, its source and the projected POIs go; the migration
 * outcome goes in both modes.
 */
export function placePendingAnchor(state: PhotoEditState, x: number, y: number, flightData: boolean): PhotoEditState {
  const { migrationOutcome: _m, ...rest } = state;
  const next: PhotoEditState = { ...rest, anchor: { pixelX: x, pixelY: y, lat: 0, lon: 0, name: "", address: "" } };
  if (flightData) return next;
  const { calibration: _c, calibrationSource: _s, projectedPois: _p, ...cleared } = next;
  return cleared;
}

/** An address picked for the pending anchor applies only while it is pending at the same pixel. */
export function stillPendingAt(state: PhotoEditState | undefined, x: number, y: number): boolean {
  const a = state?.anchor;
  return !!a && isPendingAnchor(a) && a.pixelX === x && a.pixelY === y;
}

export interface CalibrationAnswer {
  yaw_offset: number;
  pitch_offset: number;
  solved?: boolean;
}

export const UNSOLVED_LOG = "Anchor pair unsolvable (beyond plausibility caps) — calibration not stored";

/**
 * A calibration answer applied: null when it did not solve (nothing is
 * stored). In flight-data mode the calibration and its source stay; the
 * caller projects again outside it.
 */
export function applyCalibrationAnswer(
  state: PhotoEditState,
  place: PickedPlace,
  answer: CalibrationAnswer,
  flightData: boolean,
  imageWidth: number,
): PhotoEditState | null {
  if (answer.solved === false) return null;
  const pending = state.anchor;
  if (!pending) return null;
  const anchor: Anchor = {
    pixelX: pending.pixelX,
    pixelY: pending.pixelY,
    lat: place.lat,
    lon: place.lon,
    name: place.name,
    address: place.address,
    ...(place.placeId ? { placeId: place.placeId } : {}),
  };
  const { migrationOutcome: _m, ...rest } = state;
  const next: PhotoEditState = {
    ...rest,
    anchor,
    anchorLabelOffset: state.anchorLabelOffset ?? defaultAnchorLabelOffset(imageWidth),
  };
  if (flightData) return next;
  const { calibrationSource: _s, ...noSource } = next;
  return { ...noSource, calibration: { yawOffset: answer.yaw_offset, pitchOffset: answer.pitch_offset } };
}

const FAR_HINT_KM = 2;
const STATE_KM = 100;
const HEADINGS_APART_DEG = 32;

/** Why an anchor did not solve, when it can be told; else null. */
export function calibrationFailureHint(place: PickedPlace, exif: ExifData): string | null {
  const drone = positionOf(exif);
  if (drone) {
    const km = haversineKm(drone.lat, drone.lon, place.lat, place.lon);
    if (km > FAR_HINT_KM) {
      const distance = `${km >= 10 ? Math.round(km) : km.toFixed(1)} km`;
      const where = km > STATE_KM ? "state or city" : "suburb";
      return `The address found ("${place.address || place.name}") is about ${distance} from where this photo was taken — it may be a different ${where} with the same street name. Search again including the suburb, and pick the closest entry from the list.`;
    }
  }
  const gimbal = num(exif.gimbal_yaw);
  const flight = num(exif.flight_yaw);
  if (gimbal !== null && flight !== null) {
    const apart = Math.abs(wrapAngle(flight - gimbal));
    if (apart > HEADINGS_APART_DEG)
      return `That point doesn't fit either of this photo's heading readings (camera ${Math.round(gimbal)}° vs aircraft ${Math.round(flight)}°, ${Math.round(apart)}° apart — the metadata itself looks inconsistent). Double-check the clicked spot and the selected address.`;
  }
  return null;
}

export const CALIBRATION_FAILED =
  "Calibration failed: that point and the chosen address don't fit this photo. Check the clicked spot and the address.";

/** The calibration-failure toast: the hint for 12 s, else the general text for 6 s. */
export function calibrationFailureToast(hint: string | null): { text: string; durationMs: number } {
  return hint ? { text: hint, durationMs: 12_000 } : { text: CALIBRATION_FAILED, durationMs: 6_000 };
}

/** Reset (and Recalibrate): everything the calibration placed goes. */
export function resetCalibration(state: PhotoEditState): PhotoEditState {
  const {
    anchor: _a,
    calibration: _c,
    calibrationSource: _s,
    migrationOutcome: _m,
    projectedPois: _p,
    poiOffsets: _o,
    poiBaseOffsets: _b,
    enabledPoiIds: _e,
    anchorLabelOffset: _l,
    ...rest
  } = state;
  return rest;
}

export const reusingText = (name: string) => `Reusing: ${name}`;
export const useText = (name: string) => `Use: ${name}`;

// ---- custom POIs -------------------------------------------------------------------

export const CUSTOM_POI_NEEDS_CALIBRATION = "Calibrate this image first to place a custom POI.";
export const CUSTOM_POI_ABOVE_HORIZON = "That spot is at/above the horizon — click on the ground/terrain.";
export const customPoiFailed = (error: string) => `Could not place POI: ${error}`;

/** `unproject_to_gps` params for a click, or null when the photo has no calibration. */
export function customPoiRequest(
  exif: ExifData,
  state: PhotoEditState | undefined,
  click: { x: number; y: number },
  settings: CameraSettings,
  log: Logger,
): (ProjectionFields & { click_x: number; click_y: number; yaw_offset: number; pitch_offset: number }) | null {
  if (!state?.calibration) return null;
  const off = effectiveOffsets(state, state.calibration);
  return {
    ...buildProjectionParams(exif, settings, log),
    click_x: click.x,
    click_y: click.y,
    yaw_offset: off.yawOffset,
    pitch_offset: off.pitchOffset,
  };
}
