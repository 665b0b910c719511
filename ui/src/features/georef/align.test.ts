// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { describeCamera } from "../camera";
import { jpegSize, matchAnswer, defaultGeorefFake } from "../../testing/fakeGeoref";
import { georefAlign, type AlignPorts } from "./align";
import { matchUrl, mayReceiveToken, readMatchAnswer } from "./service";

const TOKEN = "tok-Secret-4711";

/** The smallest bytes a JPEG reader takes a size from: start of image and a baseline frame header. */
function jpegBase64(width: number, height: number): string {
  const b = [0xff, 0xd8, 0xff, 0xe0, 0x00, 0x04, 0x00, 0x00, 0xff, 0xc0, 0x00, 0x11, 0x08, height >> 8, height & 255, width >> 8, width & 255, 3];
  return Buffer.from([...b, ...new Array(9).fill(0), 0xff, 0xd9]).toString("base64");
}

const photo = (over: Parameters<typeof describeCamera>[0] = {}) =>
  describeCamera({ lat: -27.47, lon: 153.02, altitudeRel: 80, gimbalPitch: -20, gimbalYaw: 30, flightYaw: 30, ...over });

interface Sent {
  url: string;
  headers: Record<string, string>;
  body: { image_b64: string; bbox: number[]; provider: string };
}

/** Ports over a fake warp and a fake service that answers like the loopback one (with a yaw error). */
function setup(o: {
  url?: string | null;
  testBuild?: boolean;
  token?: () => Promise<string | null>;
  warp?: (params: Record<string, unknown>) => Promise<unknown>;
  respond?: (sent: Sent, camera: { lat: number; lon: number }) => Promise<Response> | Response;
  yawErrorDeg?: number;
  maxPairs?: number | null;
} = {}) {
  const sent: Sent[] = [];
  const warps: Record<string, unknown>[] = [];
  const logs: string[] = [];
  const fake = { ...defaultGeorefFake(), yawErrorDeg: o.yawErrorDeg ?? 0, maxPairs: o.maxPairs ?? null };
  const respond =
    o.respond ??
    ((s: Sent, camera: { lat: number; lon: number }) => {
      const a = matchAnswer(s.body, camera, fake);
      return new Response(JSON.stringify(a.body), { status: a.status });
    });
  const d = photo();
  const ports: AlignPorts = {
    serviceUrl: () => (o.url === undefined ? "https://georef.example.test/v1/" : o.url),
    token: o.token ?? (() => Promise.resolve(TOKEN)),
    buildPseudoOrtho: (params) => {
      warps.push(params);
      if (o.warp) return o.warp(params);
      return Promise.resolve({
        jpeg_base64: jpegBase64(params.canvas_width as number, params.canvas_height as number),
        width: params.canvas_width,
        height: params.canvas_height,
        valid_fraction: 0.42,
      });
    },
    fetch: (async (url: string, init: RequestInit) => {
      const s: Sent = { url, headers: init.headers as Record<string, string>, body: JSON.parse(init.body as string) };
      sent.push(s);
      return respond(s, { lat: d.lat!, lon: d.lon! });
    }) as typeof fetch,
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
    testBuild: o.testBuild ?? false,
    log: (line) => logs.push(line),
  };
  return { ports, sent, warps, logs, d };
}

afterEach(() => vi.useRealTimers());

describe("georefAlign", () => {
  it.each([0, 7.5, -12, 38])("recovers a heading error of %s° from the service's pairs", async (delta) => {
    const { ports, sent, warps, d } = setup({ yawErrorDeg: delta });
    const r = await georefAlign("/shoot/DJI_0001.JPG", d, {}, ports);
    expect(r.status).toBe("aligned");
    if (r.status !== "aligned") return;
    expect(r.calibration.yawOffset).toBeCloseTo(delta, 3);
    expect(r.calibration.pitchOffset).toBeCloseTo(0, 3);
    expect(r.confidence).toMatchObject({ serviceMatches: 164, serviceInliers: 144, serviceConfidence: 0.9 });
    expect(r.confidence.solverInliers).toBeGreaterThanOrEqual(4);
    expect(r.confidence.solverRmsPx).toBeLessThan(0.01);

    // One warp with the camera's own image size, one POST with the view and a box around the camera.
    expect(warps).toHaveLength(1);
    expect(warps[0]).toMatchObject({ image_path: "/shoot/DJI_0001.JPG", expected_width: 4000, expected_height: 3000 });
    expect(Object.keys(warps[0]!)).toEqual(["image_path", "h_canvas_to_image", "canvas_width", "canvas_height", "expected_width", "expected_height"]);
    expect(sent).toHaveLength(1);
    const [s] = sent;
    expect(s!.url).toBe("https://georef.example.test/v1/match");
    expect(s!.headers).toEqual({ "Content-Type": "application/json", Authorization: `Bearer ${TOKEN}` });
    expect(s!.body.provider).toBe("qld");
    expect(jpegSize(Buffer.from(s!.body.image_b64, "base64"))).toEqual({ width: warps[0]!.canvas_width, height: warps[0]!.canvas_height });
    const [west, south, east, north] = s!.body.bbox;
    expect(west! < d.lon! && d.lon! < east! && south! < d.lat! && d.lat! < north!).toBe(true);
  });

  it("sends the provider asked for, and no Authorization without a token", async () => {
    const { ports, sent, d } = setup({ token: () => Promise.resolve(null) });
    await georefAlign("/a.png", d, { provider: "osm" }, ports);
    expect(sent[0]!.body.provider).toBe("osm");
    expect(sent[0]!.headers).toEqual({ "Content-Type": "application/json" });
  });

  it("goes on without a token when the credential store fails, logging the store's message only", async () => {
    const { ports, sent, logs, d } = setup({ token: () => Promise.reject(new Error("Credential store: no Secret Service")) });
    const r = await georefAlign("/a.jpeg", d, {}, ports);
    expect(r.status).toBe("aligned");
    expect(sent[0]!.headers.Authorization).toBeUndefined();
    expect(logs).toEqual(["[Georef] the credential store could not be read: Credential store: no Secret Service"]);
  });

  it("reads the token for each request", async () => {
    let reads = 0;
    const { ports, sent, d } = setup({ token: () => Promise.resolve(`t${++reads}`) });
    await georefAlign("/a.jpg", d, {}, ports);
    await georefAlign("/a.jpg", d, {}, ports);
    expect(sent.map((s) => s.headers.Authorization)).toEqual(["Bearer t1", "Bearer t2"]);
  });

  it.each([
    { name: "no URL", url: null, testBuild: false, reason: "no-service-url", detail: undefined },
    { name: "empty URL", url: "", testBuild: false, reason: "no-service-url", detail: undefined },
    { name: "plain http to another host", url: "http://georef.example.test", testBuild: true, reason: "service-unreachable", detail: "insecure URL" },
    { name: "loopback http outside test builds", url: "http://127.0.0.1:9000", testBuild: false, reason: "service-unreachable", detail: "insecure URL" },
    { name: "not a URL", url: "georef.example.test", testBuild: true, reason: "service-unreachable", detail: "insecure URL" },
  ])("sends nothing and reads no token: $name", async ({ url, testBuild, reason, detail }) => {
    const token = vi.fn(() => Promise.resolve(TOKEN));
    const { ports, sent, warps, d } = setup({ url, testBuild, token });
    expect(await georefAlign("/a.jpg", d, {}, ports)).toEqual({ status: "failed", reason, ...(detail ? { detail } : {}) });
    expect(sent).toHaveLength(0);
    expect(warps).toHaveLength(0);
    expect(token).not.toHaveBeenCalled();
  });

  it.each([
    { path: "/a.dng", over: {}, reason: "unsupported-format", detail: undefined },
    { path: "/a.tif", over: {}, reason: "unsupported-format", detail: undefined },
    { path: "/a.jpg.bak", over: {}, reason: "unsupported-format", detail: undefined },
    { path: "/a.jpg", over: { focalLength: null }, reason: "camera-underivable", detail: undefined },
    { path: "/a.jpg", over: { lat: null }, reason: "camera-underivable", detail: undefined },
    { path: "/a.jpg", over: { gimbalPitch: -2 }, reason: "pitch-outside-envelope", detail: "pitch -2.0°" },
    { path: "/a.jpg", over: { gimbalPitch: -3.96 }, reason: "pitch-outside-envelope", detail: "pitch -4.0°" },
    { path: "/a.jpg", over: { gimbalPitch: 12.25 }, reason: "pitch-outside-envelope", detail: "pitch 12.3°" },
    { path: "/a.jpg", over: { altitudeRel: 300, gimbalPitch: -35 }, reason: "footprint-degenerate", detail: /^extent \d+x\d+m$/ },
  ])("refuses before warping: $path $over → $reason", async ({ path, over, reason, detail }) => {
    const { ports, sent, warps } = setup();
    const r = await georefAlign(path, photo(over), {}, ports);
    expect(r).toMatchObject({ status: "failed", reason });
    if (detail === undefined) expect(r).not.toHaveProperty("detail");
    else expect((r as { detail: string }).detail).toMatch(detail);
    expect(warps).toHaveLength(0);
    expect(sent).toHaveLength(0);
  });

  it.each([".JPG", ".Jpeg", ".PNG", ".jpeg"])("warps a %s photo, and accepts a pitch of exactly -4°", async (ext) => {
    const { ports, warps } = setup({ respond: () => new Response("{}") });
    await georefAlign(`/a${ext}`, photo({ gimbalPitch: -4 }), {}, ports);
    expect(warps).toHaveLength(1);
  });

  it.each([
    { name: "warp rejected", warp: () => Promise.reject(new Error("dims mismatch: file 4000x2250 vs camera 4000x3000")), reason: "warp-failed", detail: "dims mismatch: file 4000x2250 vs camera 4000x3000" },
    { name: "too little of the canvas covered", warp: () => Promise.resolve({ jpeg_base64: jpegBase64(64, 64), valid_fraction: 0.0449 }), reason: "footprint-degenerate", detail: "valid 4.5%" },
    { name: "nothing covered", warp: () => Promise.resolve({ jpeg_base64: jpegBase64(64, 64), valid_fraction: 0 }), reason: "footprint-degenerate", detail: "valid 0.0%" },
  ])("$name → $reason ($detail), nothing sent", async ({ warp, reason, detail }) => {
    const { ports, sent, d } = setup({ warp });
    expect(await georefAlign("/a.jpg", d, {}, ports)).toEqual({ status: "failed", reason, detail });
    expect(sent).toHaveLength(0);
  });

  it.each([
    { name: "500", respond: () => new Response("oops", { status: 500 }), reason: "service-unreachable", detail: "HTTP 500" },
    { name: "401", respond: () => new Response("{}", { status: 401 }), reason: "service-unreachable", detail: "HTTP 401" },
    { name: "network failure", respond: () => Promise.reject(new TypeError("Load failed")), reason: "service-unreachable", detail: "Load failed" },
    { name: "not JSON", respond: () => new Response("<html>"), reason: "service-unreachable", detail: /JSON/ },
    { name: "not ok, with reason", respond: () => new Response(JSON.stringify({ ok: false, reason: "cloud cover" })), reason: "service-low-confidence", detail: "cloud cover" },
    { name: "not ok, no reason", respond: () => new Response(JSON.stringify({ ok: false, pairs: [{ x: 1, y: 1, lat: 0, lon: 0 }] })), reason: "service-low-confidence", detail: "no pairs" },
    { name: "ok without pairs", respond: () => new Response(JSON.stringify({ ok: true, pairs: [], reason: "" })), reason: "service-low-confidence", detail: "no pairs" },
    { name: "ok as a string", respond: () => new Response(JSON.stringify({ ok: "true", pairs: [{ x: 1, y: 1, lat: 0, lon: 0 }] })), reason: "service-low-confidence", detail: "no pairs" },
    { name: "an array", respond: () => new Response("[1,2]"), reason: "service-low-confidence", detail: "no pairs" },
    { name: "pairs of text", respond: () => new Response(JSON.stringify({ ok: true, pairs: [{ x: "1", y: 1, lat: 0, lon: 0 }] })), reason: "service-low-confidence", detail: "no pairs" },
  ])("service answer $name → $reason", async ({ respond, reason, detail }) => {
    const { ports, d } = setup({ respond });
    const r = await georefAlign("/a.jpg", d, {}, ports);
    expect(r).toMatchObject({ status: "failed", reason });
    expect((r as { detail: string }).detail).toMatch(detail);
  });

  it("needs 4 pairs inside the photo", async () => {
    // The first three cells of the top row: the canvas's far north-west, off the photo of a camera heading 30°.
    const { ports, d } = setup({ maxPairs: 3 });
    expect(await georefAlign("/a.jpg", d, {}, ports)).toMatchObject({ status: "failed", reason: "no-usable-pairs" });
    const few = setup({
      respond: (s) => {
        const a = matchAnswer(s.body, { lat: d.lat!, lon: d.lon! }, defaultGeorefFake()).body as { pairs: { x: number }[] };
        // Pairs that fall off the canvas's photo: far outside the canvas, or behind the camera.
        const pairs = [{ x: -1e6, y: 0, lat: 0, lon: 0 }, ...a.pairs.slice(70, 72)];
        return new Response(JSON.stringify({ ok: true, pairs }));
      },
    });
    const r = await georefAlign("/a.jpg", d, {}, few.ports);
    expect(r).toMatchObject({ status: "failed", reason: "no-usable-pairs" });
    expect((r as { detail: string }).detail).toMatch(/^[0-3] in-frame$/);
  });

  it("rejects pairs no pose explains", async () => {
    const { ports, d } = setup({
      respond: (s) => {
        const a = matchAnswer(s.body, { lat: d.lat!, lon: d.lon! }, defaultGeorefFake()).body as {
          pairs: { x: number; y: number; lat: number; lon: number }[];
        };
        // Every ground position scattered far from where its pixel looks.
        const pairs = a.pairs.map((p, i) => ({ ...p, lat: p.lat + ((i * 7919) % 13) * 3e-4, lon: p.lon - ((i * 104729) % 11) * 4e-4 }));
        return new Response(JSON.stringify({ ok: true, pairs, matches: 9, inliers: 4 }));
      },
    });
    expect(await georefAlign("/a.jpg", d, {}, ports)).toEqual({ status: "failed", reason: "solve-rejected" });
  });

  it("gives up on a service that has not answered within 60 s", async () => {
    vi.useFakeTimers();
    const { ports, d } = setup();
    // A hung connection: nothing comes back until the request is aborted.
    ports.fetch = ((_url: string, init: RequestInit) =>
      new Promise<Response>((_, reject) => init.signal!.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))))) as typeof fetch;
    const pending = georefAlign("/a.jpg", d, {}, ports);
    await vi.advanceTimersByTimeAsync(59_999);
    let settled = false;
    void pending.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await pending).toEqual({ status: "failed", reason: "service-unreachable", detail: "timed out" });
  });

  it("never logs the token", async () => {
    const runs = [
      setup({ respond: () => new Response("no", { status: 500 }) }),
      setup({ respond: () => Promise.reject(new TypeError(`refused`)) }),
      setup(),
    ];
    for (const { ports, d } of runs) await georefAlign("/a.jpg", d, {}, ports);
    expect(runs.flatMap((r) => r.logs).join("\n")).not.toContain(TOKEN);
  });
});

describe("service address and answer", () => {
  it.each([
    ["https://g.example.test", "https://g.example.test/match"],
    ["https://g.example.test/", "https://g.example.test/match"],
    ["https://g.example.test/api/", "https://g.example.test/api/match"],
    ["https://g.example.test//", "https://g.example.test//match"],
  ])("%s → %s", (base, url) => expect(matchUrl(base)).toBe(url));

  it.each([
    ["https://g.example.test", false, true],
    ["HTTPS://G.EXAMPLE.TEST/x", false, true],
    ["http://g.example.test", true, false],
    ["http://127.0.0.1:8765", true, true],
    ["http://localhost:8765/", true, true],
    ["http://[::1]:8765/", true, true],
    ["http://127.0.0.1:8765", false, false],
    ["http://127.0.0.1.example.test", true, false],
    ["ftp://127.0.0.1", true, false],
    ["not a url", true, false],
  ] as const)("token to %s (test build %s): %s", (url, testBuild, ok) => expect(mayReceiveToken(url, testBuild)).toBe(ok));

  it("reads what it can of an answer and leaves out unusable pairs", () => {
    expect(
      readMatchAnswer({
        ok: true,
        pairs: [{ x: 1, y: 2, lat: 3, lon: 4, extra: 1 }, { x: 1, y: 2, lat: null, lon: 4 }, null, { x: Infinity, y: 0, lat: 0, lon: 0 }],
        matches: "12",
        inliers: 7,
        reason: "",
      }),
    ).toEqual({ ok: true, pairs: [{ x: 1, y: 2, lat: 3, lon: 4 }], matches: 0, inliers: 7, confidence: 0, reason: null });
  });
});
