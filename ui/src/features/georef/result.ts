// What one alignment answers: a calibration with the service's and the
// solver's confidence, or a failure with its reason and an optional detail.
import type { CalibrationOffsets } from "../camera";

export const ALIGN_REASONS = [
  "no-service-url",
  "unsupported-format",
  "camera-underivable",
  "pitch-outside-envelope",
  "footprint-degenerate",
  "warp-failed",
  "service-unreachable",
  "service-low-confidence",
  "no-usable-pairs",
  "solve-rejected",
] as const;

export type AlignReason = (typeof ALIGN_REASONS)[number];

export interface AlignConfidence {
  serviceMatches: number;
  serviceInliers: number;
  serviceConfidence: number;
  solverInliers: number;
  solverRmsPx: number;
}

export type AlignResult =
  | { status: "aligned"; calibration: CalibrationOffsets; confidence: AlignConfidence }
  | { status: "failed"; reason: AlignReason; detail?: string };

export type AlignFailure = Extract<AlignResult, { status: "failed" }>;

export function failed(reason: AlignReason, detail?: string): AlignFailure {
  return detail === undefined ? { status: "failed", reason } : { status: "failed", reason, detail };
}

/** These end a whole automatic run: no later photo could do better. */
export function endsRun(reason: AlignReason): boolean {
  return reason === "no-service-url" || reason === "service-unreachable";
}

// The details, one formatter each so the texts stay in one place.
export const details = {
  pitch: (deg: number) => `pitch ${deg.toFixed(1)}°`,
  gridPoints: (n: number) => `${n} grid pts`,
  extent: (widthM: number, heightM: number) => `extent ${Math.round(widthM)}x${Math.round(heightM)}m`,
  valid: (fraction: number) => `valid ${(fraction * 100).toFixed(1)}%`,
  httpStatus: (status: number) => `HTTP ${status}`,
  inFrame: (n: number) => `${n} in-frame`,
  noPairs: "no pairs",
  insecureUrl: "insecure URL",
  timedOut: "timed out",
} as const;

/** The text of a thrown value, for a detail or a log line. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message || e.name;
  return typeof e === "string" ? e : String(e);
}
