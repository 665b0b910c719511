// Flight-data mode ("Pins from flight data"): places are positioned from the
// photo's own GPS and camera angles. The photo's camera, the state export and
// distances use, the house pin placed from the photographed address, the
// "corrected" line with its Reset, and the Correct-all drag.
import {
  cameraFromExif,
  deriveCamera,
  haversineKm,
  projectPoint,
  solvePoseFromAnchor,
  wrapAngle,
  type CalibrationOffsets,
  type Camera,
  type CameraSettings,
  type LatLon,
} from "../camera";
import { num, type ExifData } from "../../domain/exif";
import { roundHalfAway } from "../../domain/formats";
import type { Anchor, Point, PhotoEditState, ShootOrigin } from "../../domain/photoEdit";
import { checkPositioning, flightDataCalibration } from "./check";
import { positionOf } from "./gps";

/** A place with a position, as the projection needs it. */
export interface PlaceRef {
  id: string;
  lat: number;
  lon: number;
}

export function passesCheck(exif: ExifData, settings: CameraSettings): boolean {
  return checkPositioning(exif, { sensorScale: settings.sensorScale }).ok;
}

/**
 * In flight-data mode a photo that passes the check and has no calibration
 * other than one from the flight data gets (or keeps in step) the flight-data
 * calibration. Answers the same object when nothing changes.
 */
export function withFlightDataCalibration(
  state: PhotoEditState,
  exif: ExifData,
  settings: CameraSettings,
): PhotoEditState {
  if (state.calibration && state.calibrationSource !== "exif") return state;
  if (!passesCheck(exif, settings)) return state;
  const c = flightDataCalibration(exif);
  const cur = state.calibration;
  if (cur && cur.yawOffset === c.yawOffset && cur.pitchOffset === c.pitchOffset && state.calibrationSource === "exif")
    return state;
  return { ...state, calibration: c, calibrationSource: "exif" };
}

/** The calibration in use: the photo's, else in flight-data mode the flight data's when the check passes. */
export function calibrationInUse(
  exif: ExifData,
  state: PhotoEditState | undefined,
  settings: CameraSettings,
  flightData: boolean,
): CalibrationOffsets | null {
  if (state?.calibration) return state.calibration;
  return flightData && passesCheck(exif, settings) ? flightDataCalibration(exif) : null;
}

/** The calibration less the fine tune: what the camera is turned by. */
export function effectiveOffsets(state: PhotoEditState | undefined, calibration: CalibrationOffsets | null) {
  return {
    yawOffset: (calibration?.yawOffset ?? 0) - (state?.yawFineTune ?? 0),
    pitchOffset: (calibration?.pitchOffset ?? 0) - (state?.pitchFineTune ?? 0),
  };
}

/** The photo's camera: its metadata turned by the calibration in use, less the fine tune. */
export function photoCamera(
  exif: ExifData,
  state: PhotoEditState | undefined,
  settings: CameraSettings,
  flightData: boolean,
): Camera | null {
  const off = effectiveOffsets(state, calibrationInUse(exif, state, settings, flightData));
  return deriveCamera(cameraFromExif(exif, settings), {
    yawOffsetUser: off.yawOffset,
    pitchOffsetUser: off.pitchOffset,
  });
}

/** The anchor label's default offset for a photo of this width. */
export function defaultAnchorLabelOffset(imageWidth: number): number {
  return Math.round((-44 * imageWidth) / 1000);
}

const SAME_PLACE_KM = 0.06;

/** A pin belongs to an address origin with its place id, or within 60 m of it. */
export function isPinOfAddress(
  pin: Pick<Anchor, "lat" | "lon" | "placeId">,
  origin: ShootOrigin | null | undefined,
): boolean {
  if (!origin || origin.kind !== "address") return false;
  if (origin.placeId && pin.placeId === origin.placeId) return true;
  return haversineKm(pin.lat, pin.lon, origin.lat, origin.lon) <= SAME_PLACE_KM;
}

/**
 * The house pin from an address origin. A photo without an anchor that
 * passes the positioning check gets the address projected (when it lands in
 * the frame) as an anchor placed from the address; an anchor that is that address (same place id, or within 60 m)
 * takes the origin's name and address. Answers the same object when nothing changes.
 */
export function placeHousePin(
  state: PhotoEditState,
  exif: ExifData,
  origin: ShootOrigin | null | undefined,
  settings: CameraSettings,
): PhotoEditState {
  if (!origin || origin.kind !== "address") return state;
  const a = state.anchor;
  if (a) {
    if (!isPinOfAddress(a, origin) || (a.name === origin.name && a.address === origin.address)) return state;
    return { ...state, anchor: { ...a, name: origin.name, address: origin.address } };
  }
  // Nothing is placed on a photo whose metadata cannot position places.
  if (!passesCheck(exif, settings)) return state;
  const cam = photoCamera(exif, state, settings, true);
  const p = cam && projectPoint(cam, origin.lat, origin.lon, 0);
  if (!cam || !p || !p.visible) return state;
  const anchor: Anchor = {
    pixelX: p.x,
    pixelY: p.y,
    lat: origin.lat,
    lon: origin.lon,
    name: origin.name,
    address: origin.address,
    ...(origin.placeId ? { placeId: origin.placeId } : {}),
    fromAddress: true,
  };
  return {
    ...state,
    anchor,
    anchorLabelOffset: state.anchorLabelOffset ?? defaultAnchorLabelOffset(cam.imageWidth),
  };
}

export interface FlightDataPhotoState extends PhotoEditState {
  /** The drone's position from the metadata, when valid. */
  dronePosition: LatLon | null;
}

/**
 * A photo's state as export and distances see it in flight-data mode: its
 * state (or an empty one) with the flight-data calibration, the origin (its
 * own, else the folder's) and the house pin placed from that origin.
 */
export function flightDataState(
  exif: ExifData,
  state: PhotoEditState | undefined,
  folderOrigin: ShootOrigin | null | undefined,
  settings: CameraSettings,
): FlightDataPhotoState {
  let s = withFlightDataCalibration(state ?? {}, exif, settings);
  const own = state?.origin ?? null;
  let origin: ShootOrigin | null = null;
  if (own) origin = { ...own, scope: "photo" };
  else if (folderOrigin) {
    const { scope: _scope, ...rest } = folderOrigin;
    origin = rest as ShootOrigin;
  }
  s = placeHousePin({ ...s, origin }, exif, origin, settings);
  return { ...s, dronePosition: positionOf(exif) };
}

// ---- the "corrected" line and its Reset ------------------------------------------

const SHOWN_FROM_DEG = 0.05;
/** One decimal with its sign, halves away from zero (a difference of 0.05 shows as 0.1, not 0.0). */
const signed = (v: number): string => {
  const tenths = roundHalfAway(v * 10 + Math.sign(v) * 1e-9);
  return `${tenths < 0 ? "-" : "+"}${(Math.abs(tenths) / 10).toFixed(1)}`;
};

export const RESET_TOOLTIP = "Put every POI back where the flight data places it";

/** "Corrected from the flight data: …" when the camera is turned away from the flight data's pose. */
export function correctedLine(exif: ExifData, state: PhotoEditState | undefined): string | null {
  if (!state?.calibration) return null;
  const off = effectiveOffsets(state, state.calibration);
  const fd = flightDataCalibration(exif);
  const dy = wrapAngle(off.yawOffset - fd.yawOffset);
  const dp = off.pitchOffset - fd.pitchOffset;
  // Half a tenth, not a hair less through rounding of the subtraction.
  const shown = (v: number) => Math.abs(v) >= SHOWN_FROM_DEG - 1e-9;
  if (!shown(dy) && !shown(dp)) return null;
  return `Corrected from the flight data: heading ${signed(dy)}°, pitch ${signed(dp)}°`;
}

/**
 * Keeps hand-placed dots where they are on screen while the camera turns:
 * each non-zero base offset becomes old projection + old offset - new projection.
 */
export function reexpressBaseOffsets(
  offsets: Record<string, Point> | undefined,
  places: readonly PlaceRef[],
  before: Camera | null,
  after: Camera | null,
  drop?: string,
): Record<string, Point> | undefined {
  if (!offsets) return offsets;
  const byId = new Map(places.map((p) => [p.id, p]));
  const out: Record<string, Point> = {};
  for (const [id, o] of Object.entries(offsets)) {
    if (id === drop) continue;
    const place = byId.get(id);
    if ((o.x === 0 && o.y === 0) || !place || !before || !after) {
      out[id] = o;
      continue;
    }
    const p0 = projectPoint(before, place.lat, place.lon, 0);
    const p1 = projectPoint(after, place.lat, place.lon, 0);
    out[id] = p0 && p1 ? { x: p0.x + o.x - p1.x, y: p0.y + o.y - p1.y } : o;
  }
  return out;
}

function withoutFineTune(state: PhotoEditState): PhotoEditState {
  const { yawFineTune: _y, pitchFineTune: _p, ...rest } = state;
  return rest;
}

/** Reset: back to the flight data's pose (or none), no fine tune, hand-placed dots kept in place. */
export function resetToFlightData(
  exif: ExifData,
  state: PhotoEditState,
  places: readonly PlaceRef[],
  settings: CameraSettings,
): PhotoEditState {
  const before = photoCamera(exif, state, settings, true);
  let next = withoutFineTune(state);
  if (passesCheck(exif, settings)) next = { ...next, calibration: flightDataCalibration(exif), calibrationSource: "exif" };
  else {
    const { calibration: _c, calibrationSource: _s, ...rest } = next;
    next = rest;
  }
  const after = photoCamera(exif, next, settings, true);
  const base = reexpressBaseOffsets(state.poiBaseOffsets, places, before, after);
  return base ? { ...next, poiBaseOffsets: base } : next;
}

// ---- Correct all POIs ------------------------------------------------------------------

export const CORRECT_ALL_LABEL = "Correct all POIs";
export const CORRECT_ALL_ON_TEXT = "Drag one dot onto its place: all POIs follow. Turn off to move one.";
export const CORRECT_ALL_OFF_TEXT = "Dragging moves POIs individually.";
export const CORRECT_ALL_REFUSAL =
  "No camera turn within 45 degrees of the flight heading, or 30 of pitch, puts that POI there. Reset to start again from the flight data, or turn Correct all POIs off to move that POI alone.";

const DRAG_START_PX = 3;

/**
 * The pointer's movement a drag acts on: nothing until it has moved 3 screen
 * pixels; with Shift only along the axis it moved most.
 */
export function dragMovement(start: Point, now: Point, shift: boolean, started: boolean): Point | null {
  let dx = now.x - start.x;
  let dy = now.y - start.y;
  if (!started && Math.hypot(dx, dy) < DRAG_START_PX) return null;
  if (shift) {
    if (Math.abs(dx) >= Math.abs(dy)) dy = 0;
    else dx = 0;
  }
  return { x: dx, y: dy };
}

const TURN_LIMIT_DEG = 45;
const PITCH_LIMIT_DEG = 30;

export type CorrectAllResult = { ok: true; state: PhotoEditState } | { ok: false; message: string };

/**
 * Turns the camera so that the dragged place lands on `target` (photo pixels):
 * a turn within 45° of the gimbal heading (or of the aircraft's) and 30° of
 * pitch becomes the calibration (source "poi"); other hand-placed dots stay
 * where they are on screen. The dragged place's own base offset is dropped:
 * it corrected the former camera, and the new one puts the place itself
 * under the pointer.
 */
export function correctAllDrag(input: {
  exif: ExifData;
  state: PhotoEditState;
  settings: CameraSettings;
  flightData: boolean;
  place: PlaceRef;
  target: Point;
  places: readonly PlaceRef[];
}): CorrectAllResult {
  const { exif, state, settings, flightData, place, target, places } = input;
  const refused: CorrectAllResult = { ok: false, message: CORRECT_ALL_REFUSAL };
  const cam = photoCamera(exif, state, settings, flightData);
  if (!cam) return refused;
  const d = cameraFromExif(exif, settings);
  const gimbalYaw = d.gimbalYaw ?? 0;
  const gimbalPitch = d.gimbalPitch ?? -45;
  const pose = solvePoseFromAnchor(
    cam,
    { u: target.x, v: target.y, lat: place.lat, lon: place.lon },
    {
      maxYawCorrectionDeg: TURN_LIMIT_DEG,
      maxPitchCorrectionDeg: PITCH_LIMIT_DEG,
      altYawRefDeg: num(exif.flight_yaw),
      reference: { yawDeg: gimbalYaw, pitchDeg: gimbalPitch },
    },
  );
  if (!pose) return refused;
  const calibration = { yawOffset: wrapAngle(pose.yawDeg - gimbalYaw), pitchOffset: pose.pitchDeg - gimbalPitch };
  const { migrationOutcome: _m, ...kept } = withoutFineTune(state);
  const next: PhotoEditState = { ...kept, calibration, calibrationSource: "poi" };
  const after = photoCamera(exif, next, settings, flightData);
  const base = reexpressBaseOffsets(state.poiBaseOffsets, places, cam, after, place.id);
  return { ok: true, state: base ? { ...next, poiBaseOffsets: base } : next };
}
