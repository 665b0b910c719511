// Aligning one photo with the georeferencing service: warp it into a
// top-down view of its footprint, let the service match that view against
// its imagery, and solve the camera's yaw and pitch from the matched pairs.
import { deriveCamera, pointsOffsets, type CameraDescription } from "../camera";
import { footprintOf } from "./footprint";
import { canvasToImage } from "./homography";
import { details, errorText, failed, type AlignResult } from "./result";
import { DEFAULT_PROVIDER, mayReceiveToken, pairsInFrame, postMatch, type MatchPorts } from "./service";

export const MAX_PITCH_DEG = -4;
export const MIN_VALID_FRACTION = 0.05;
export const MIN_PAIRS = 4;
export const SOLVE_LIMITS = { maxYawCorrectionDeg: 45, maxPitchCorrectionDeg: 30 } as const;

const WARPABLE = /\.(jpe?g|png)$/i;
export const isWarpable = (path: string) => WARPABLE.test(path);

export interface AlignPorts extends MatchPorts {
  /** The service's base URL as stored now, or null. */
  serviceUrl(): string | null;
  /** The token from the credential store, read for each request. */
  token(): Promise<string | null>;
  buildPseudoOrtho(params: Record<string, unknown>): Promise<unknown>;
  /** Test builds may reach a loopback service over plain http. */
  testBuild: boolean;
  log(line: string): void;
}

async function readToken(ports: AlignPorts): Promise<string | null> {
  try {
    const t = await ports.token();
    return typeof t === "string" && t !== "" ? t : null;
  } catch (e) {
    // The store's own message; it never carries the secret.
    ports.log(`[Georef] the credential store could not be read: ${errorText(e)}`);
    return null;
  }
}

function readWarp(answer: unknown): { jpeg: string; validFraction: number } | null {
  if (typeof answer !== "object" || answer === null) return null;
  const a = answer as Record<string, unknown>;
  if (typeof a.jpeg_base64 !== "string" || typeof a.valid_fraction !== "number") return null;
  return { jpeg: a.jpeg_base64, validFraction: a.valid_fraction };
}

export async function georefAlign(
  path: string,
  d: CameraDescription,
  opts: { provider?: string },
  ports: AlignPorts,
): Promise<AlignResult> {
  const base = ports.serviceUrl();
  if (!base) return failed("no-service-url");
  if (!mayReceiveToken(base, ports.testBuild)) return failed("service-unreachable", details.insecureUrl);
  if (!isWarpable(path)) return failed("unsupported-format");
  const cam = deriveCamera(d);
  if (!cam) return failed("camera-underivable");
  if (cam.pitchDeg > MAX_PITCH_DEG) return failed("pitch-outside-envelope", details.pitch(cam.pitchDeg));

  const fp = footprintOf(cam);
  if ("status" in fp) return fp;
  const h = canvasToImage(cam, fp.bbox, fp.canvasWidth, fp.canvasHeight);

  let warp: ReturnType<typeof readWarp>;
  try {
    warp = readWarp(
      await ports.buildPseudoOrtho({
        image_path: path,
        h_canvas_to_image: [...h],
        canvas_width: fp.canvasWidth,
        canvas_height: fp.canvasHeight,
        expected_width: cam.imageWidth,
        expected_height: cam.imageHeight,
      }),
    );
  } catch (e) {
    return failed("warp-failed", errorText(e));
  }
  if (!warp) return failed("warp-failed", "unreadable answer");
  if (!(warp.validFraction >= MIN_VALID_FRACTION)) return failed("footprint-degenerate", details.valid(warp.validFraction));

  const token = await readToken(ports);
  const answer = await postMatch(ports, base, token, {
    image_b64: warp.jpeg,
    bbox: fp.bbox,
    provider: opts.provider ?? DEFAULT_PROVIDER,
  });
  if ("status" in answer) return answer;
  if (!answer.ok || answer.pairs.length === 0) return failed("service-low-confidence", answer.reason ?? details.noPairs);

  const points = pairsInFrame(answer.pairs, h, cam.imageWidth, cam.imageHeight);
  if (points.length < MIN_PAIRS) return failed("no-usable-pairs", details.inFrame(points.length));

  const solved = pointsOffsets(d, { lat: cam.lat, lon: cam.lon }, points, {
    ...SOLVE_LIMITS,
    altYawRefDeg: d.flightYaw,
  });
  if (!solved) return failed("solve-rejected");
  return {
    status: "aligned",
    calibration: { yawOffset: solved.yawOffset, pitchOffset: solved.pitchOffset },
    confidence: {
      serviceMatches: answer.matches,
      serviceInliers: answer.inliers,
      serviceConfidence: answer.confidence,
      solverInliers: solved.inlierCount,
      solverRmsPx: solved.rmsPx,
    },
  };
}
