// What the web API is told about a folder so it can read an address from its
// name (and its parent's, and its photos'), and the answers accepted back.
import type { LatLon } from "../camera";

export interface FolderAddressRequest {
  folderName: string;
  near: LatLon;
  parentName?: string;
  fileNames?: string[];
}

export const NAME_LIMIT = 255;
export const FILE_NAMES_UP_TO = 2000;

/** The first 255 characters (whole characters: a pair of surrogates is never split). */
export function cutName(s: string): string {
  if (s.length <= NAME_LIMIT) return s;
  return Array.from(s).slice(0, NAME_LIMIT).join("");
}

function segments(path: string): string[] {
  return path.split("/").filter((s) => s !== "");
}

/** The folder's own name, as the last segment of its path. */
export function folderNameOf(folderPath: string): string {
  return cutName(segments(folderPath).at(-1) ?? "");
}

/**
 * The name of the folder above: the path's second-to-last segment, left out
 * when there is none. A volume mounted under /media, /run/media or /mnt is a
 * folder like any other here and keeps its name.
 */
export function parentNameOf(folderPath: string): string | undefined {
  const segs = segments(folderPath);
  const parent = segs.length >= 2 ? cutName(segs[segs.length - 2]!) : "";
  return parent === "" ? undefined : parent;
}

const baseName = (p: string) => p.slice(p.lastIndexOf("/") + 1);

/** The request for a folder, or null when its name is empty (nothing is sent). */
export function folderAddressRequest(
  folderPath: string,
  near: LatLon,
  photoPaths: readonly string[],
): FolderAddressRequest | null {
  const folderName = folderNameOf(folderPath);
  if (folderName === "") return null;
  const req: FolderAddressRequest = { folderName, near: { lat: near.lat, lon: near.lon } };
  const parentName = parentNameOf(folderPath);
  if (parentName !== undefined) req.parentName = parentName;
  if (photoPaths.length <= FILE_NAMES_UP_TO) {
    const names = photoPaths.map((p) => cutName(baseName(p))).filter((n) => n !== "");
    if (names.length > 0) req.fileNames = names;
  }
  return req;
}

// ---- the answer ---------------------------------------------------------------------

export type AddressSource = { kind: "folder" } | { kind: "parent" } | { kind: "files"; photos: number; of: number };

export interface FoundAddress {
  formatted: string;
  name: string;
  placeId: string;
  lat: number;
  lon: number;
}

export type FolderAddressAnswer =
  | {
      ok: true;
      match: "same" | "building";
      unit?: string;
      text: string;
      address: FoundAddress;
      distanceM: number;
      source?: AddressSource;
    }
  | { ok: false; reason: "too_far"; distanceM: number }
  | { ok: false; reason: "no_match" | "offline" };

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): v is string => typeof v === "string" && v !== "";
const finite = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const count = (v: unknown): v is number => Number.isInteger(v) && (v as number) >= 1;

function addressOf(v: unknown): FoundAddress | null {
  if (!isObj(v)) return null;
  const { formatted, name, placeId, lat, lon } = v;
  if (!text(formatted) || !text(name) || !text(placeId)) return null;
  if (!finite(lat) || !finite(lon) || Math.abs(lat) > 90 || Math.abs(lon) > 180) return null;
  if (lat === 0 && lon === 0) return null;
  return { formatted, name, placeId, lat, lon };
}

/** Undefined for a missing source, null for one that is not accepted. */
function sourceOf(v: unknown): AddressSource | null | undefined {
  if (v === undefined) return undefined;
  if (!isObj(v)) return null;
  if (v.kind === "folder" || v.kind === "parent") return { kind: v.kind };
  if (v.kind === "files" && count(v.photos) && count(v.of) && v.photos <= v.of)
    return { kind: "files", photos: v.photos, of: v.of };
  return null;
}

/** The answer in one of its accepted shapes, or null: anything else counts as a failed request. */
export function checkFolderAddressAnswer(body: unknown): FolderAddressAnswer | null {
  if (!isObj(body)) return null;
  if (body.ok === false) {
    if (body.reason === "too_far") return finite(body.distanceM) && body.distanceM >= 0 ? { ok: false, reason: "too_far", distanceM: body.distanceM } : null;
    if (body.reason === "no_match" || body.reason === "offline") return { ok: false, reason: body.reason };
    return null;
  }
  if (body.ok !== true) return null;
  const match = body.match;
  if (match !== "same" && !(match === "building" && text(body.unit))) return null;
  if (!text(body.text) || !finite(body.distanceM) || body.distanceM < 0) return null;
  const address = addressOf(body.address);
  const source = sourceOf(body.source);
  if (!address || source === null) return null;
  return {
    ok: true,
    match,
    ...(match === "building" ? { unit: body.unit as string } : {}),
    text: body.text,
    address,
    distanceM: body.distanceM,
    ...(source ? { source } : {}),
  };
}
