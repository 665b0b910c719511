// @vitest-environment node
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { flatDistance, projectPoint, unprojectPoint } from "../features/camera";
import { checkPositioning } from "../features/positioning";
import type { ExifData } from "../domain/exif";
import { RIVERSTAGE_PLACE_ID, SAMPLE_LANDMARK } from "./fakeSample";
import { fakeWebApi } from "./loopback";
import { SAMPLE_SCENE } from "./sampleScene";

const api = fakeWebApi();
beforeAll(() => api.start());
afterAll(() => api.stop());

const get = async (path: string) => (await fetch(api.base + path)).json() as Promise<Record<string, unknown>>;
const nearby = async (body: unknown) =>
  (await (await fetch(api.base + "/places/nearby", { method: "POST", body: JSON.stringify(body) })).json()) as {
    pois: { id: string; name: string; categoryId: string; lat: number; lon: number; distance_meters: number }[];
    categoryReachM?: unknown;
  };

const { camera, mark } = SAMPLE_SCENE;
const W = camera.width;
const H = camera.height;

/** The sample's metadata as the native reader answers it (the native test checks the file against these values). */
const sampleExif: ExifData = {
  camera_model: camera.model,
  focal_length: camera.focal_length,
  image_width: W,
  image_height: H,
  lat: camera.lat,
  lon: camera.lon,
  altitude_absolute: camera.altitude_absolute,
  altitude_relative: camera.altitude_relative,
  gimbal_yaw: camera.gimbal_yaw,
  gimbal_pitch: camera.gimbal_pitch,
  flight_yaw: camera.flight_yaw,
  crop_left: null,
  crop_top: null,
  crop_right: null,
  crop_bottom: null,
  crop_angle: null,
  has_crop: false,
  source_crop: null,
  date_time_original: camera.date_time_original,
  file_size: null,
  xmp_rating: null,
  gps_source: "exif",
};

describe("the fake places service around the sample", () => {
  it.each([
    ["Riverstage", true],
    ["riverst", true],
    ["  RIVERSTAGE  ", true],
    ["the riverstage lawn", true],
    ["ri", false],
    ["stage", false],
    ["river road", false],
  ])("autocomplete %j finds the landmark: %s", async (input, found) => {
    const a = (await get(`/places/autocomplete?input=${encodeURIComponent(input)}`)) as {
      predictions: { place_id: string }[];
    };
    if (found) expect(a.predictions.map((p) => p.place_id)).toEqual([RIVERSTAGE_PLACE_ID]);
    else expect(a.predictions.map((p) => p.place_id)).not.toContain(RIVERSTAGE_PLACE_ID);
  });

  it("gives the landmark constant as the details of the found place", async () => {
    const d = await get(`/places/details?place_id=${RIVERSTAGE_PLACE_ID}`);
    expect(d).toMatchObject({ name: "Riverstage", lat: SAMPLE_LANDMARK.lat, lon: SAMPLE_LANDMARK.lon });
  });

  it("answers the scene's places near the landmark, by category and nearest first, and nothing far away", async () => {
    const all = await nearby({ lat: SAMPLE_LANDMARK.lat, lon: SAMPLE_LANDMARK.lon });
    expect(all.pois.map((p) => p.name).sort()).toEqual(
      SAMPLE_SCENE.places.map((p) => p.name).filter((n) => n !== "Riverstage").sort(),
    );
    const some = await nearby({ lat: camera.lat, lon: camera.lon, categories: ["parks", "transport"] });
    expect(new Set(some.pois.map((p) => p.categoryId))).toEqual(new Set(["parks", "transport"]));
    expect(some.pois.length).toBeGreaterThanOrEqual(3);
    const distances = some.pois.map((p) => p.distance_meters);
    expect(distances).toEqual([...distances].sort((a, b) => a - b));
    for (const p of some.pois)
      expect(Math.abs(p.distance_meters - flatDistance(camera.lat, camera.lon, p.lat, p.lon))).toBeLessThan(2);

    const far = await nearby({ lat: SAMPLE_LANDMARK.lat + 0.05, lon: SAMPLE_LANDMARK.lon });
    expect(far).toEqual({ pois: [], categoryReachM: { parks: 1500 } });
  });
});

describe("the sample as the interface's camera sees it", () => {
  const check = checkPositioning(sampleExif, { sensorScale: 1 });

  it("positions with confidence A, looking along the flight heading", () => {
    expect(check.ok).toBe(true);
    if (!check.ok) return;
    expect(check.pose.confidence).toBe("A");
    expect(check.pose.warnings).toEqual([]);
    expect(check.pose.calibration).toEqual({ yawOffset: 0, pitchOffset: 0 });
    expect(check.pose.sensorId).toBe("DJI_Mini4Pro");
  });

  it("puts the landmark on the marked point and every place of the scene where it is drawn", () => {
    if (!check.ok) throw new Error(check.message);
    const cam = check.pose.camera;
    const at = projectPoint(cam, SAMPLE_LANDMARK.lat, SAMPLE_LANDMARK.lon)!;
    expect(Math.hypot(at.x - mark.x * W, at.y - mark.y * H)).toBeLessThan(1);
    const back = unprojectPoint(cam, mark.x * W, mark.y * H);
    if (typeof back === "string") throw new Error(back);
    expect(flatDistance(back.lat, back.lon, SAMPLE_LANDMARK.lat, SAMPLE_LANDMARK.lon)).toBeLessThan(1);
    for (const p of SAMPLE_SCENE.places) {
      const q = projectPoint(cam, p.lat, p.lon)!;
      expect(q.visible, p.name).toBe(true);
      expect(Math.hypot(q.x - p.x, q.y - p.y), p.name).toBeLessThan(1);
    }
  });
});
