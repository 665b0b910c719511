// @vitest-environment node
import { afterEach, describe, expect, it } from "vitest";
import { defaultGeorefFake, fakeGeorefService, jpegSize, turnAbout } from "./fakeGeoref";
import type { LoopbackService } from "./loopback";

const jpeg = (width: number, height: number, extraSegment = true) =>
  Buffer.from([
    0xff, 0xd8,
    ...(extraSegment ? [0xff, 0xe1, 0x00, 0x06, 1, 2, 3, 4] : []),
    0xff, 0xc2, 0x00, 0x11, 0x08, height >> 8, height & 255, width >> 8, width & 255, 3, ...new Array(9).fill(0),
    0xff, 0xd9,
  ]);

let svc: LoopbackService | null = null;
afterEach(async () => {
  await svc?.stop();
  svc = null;
});

describe("the /match stand-in", () => {
  it("reads the size from the frame header after other segments", () => {
    expect(jpegSize(jpeg(1234, 567))).toEqual({ width: 1234, height: 567 });
    expect(jpegSize(jpeg(64, 3000, false))).toEqual({ width: 64, height: 3000 });
    expect(jpegSize(Buffer.from([0x89, 0x50, 0x4e, 0x47]))).toBeNull();
  });

  it.each([
    // 100 m north turned by a heading error: clockwise like a compass
    [90, 0, 100],
    [-90, 0, -100],
    [180, -100, 0],
  ])("turns a point north of the camera by %s° to (north %s m, east %s m)", (deg, north, east) => {
    const cam = { lat: 47.3, lon: 8.5 };
    const p = turnAbout(cam, cam.lat + 100 / 111320, cam.lon, deg);
    expect((p.lat - cam.lat) * 111320).toBeCloseTo(north, 6);
    expect((p.lon - cam.lon) * 111320 * Math.cos((cam.lat * Math.PI) / 180)).toBeCloseTo(east, 6);
  });

  it("answers a grid of pairs over the canvas from the box, one camera per request in turn", async () => {
    const state = { ...defaultGeorefFake(), grid: 2, cameras: [{ lat: 10, lon: 20 }, { lat: 10.001, lon: 20 }] };
    svc = await fakeGeorefService(state).start();
    const post = (body: unknown) =>
      fetch(`${svc!.base}/match`, { method: "POST", body: JSON.stringify(body) }).then(async (r) => [r.status, await r.json()]);
    const body = { image_b64: jpeg(200, 100).toString("base64"), bbox: [20, 10, 20.002, 10.001], provider: "qld" };
    const [status, answer] = await post(body);
    expect(status).toBe(200);
    expect(answer).toMatchObject({ ok: true, inliers: 4 });
    expect(answer.pairs.map((p: { x: number; y: number }) => [p.x, p.y])).toEqual([[50, 25], [150, 25], [50, 75], [150, 75]]);
    expect(answer.pairs[0].lon).toBeCloseTo(20.0005, 12);
    expect(answer.pairs[0].lat).toBeCloseTo(10.00075, 12);
    expect(state.served).toBe(1);
    expect((await post({ ...body, bbox: [1, 2] }))[0]).toBe(400);
    svc.set("POST /match", { status: 500 });
    expect((await post(body))[0]).toBe(500);
  });
});
