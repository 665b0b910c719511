// The web API's folder-address answers for tests: the request's own folder
// read as an address, in each shape the interface accepts, and the failures
// it must survive. A test picks one by name (and where the address lies).
import type { LoggedRequest } from "./routes";

interface FolderRequest {
  folderName?: string;
  near?: { lat: number; lon: number };
  fileNames?: string[];
}

export type FolderAnswerName =
  | "same"
  | "unit"
  | "building-no-unit"
  | "parent"
  | "too_far"
  | "no_match"
  | "offline"
  | "slow"
  | "malformed"
  | "500"
  | "401";

export interface FolderAnswerChoice {
  name: FolderAnswerName;
  /** Where the found address lies; the request's near point by default. */
  at?: { lat: number; lon: number };
  /** The found address's name; the folder's name by default. */
  addressName?: string;
  placeId?: string;
}

const SLOW_MS = 9000;

function found(req: FolderRequest, c: FolderAnswerChoice) {
  const name = c.addressName ?? req.folderName ?? "";
  const at = c.at ?? req.near ?? { lat: 0, lon: 0 };
  const files = req.fileNames?.length ?? 0;
  return {
    ok: true,
    match: "same",
    text: name,
    address: { formatted: `${name}, Testville NSW 2000`, name, placeId: c.placeId ?? "ChIJ-folder-address", lat: at.lat, lon: at.lon },
    distanceM: 25,
    ...(files > 0 ? { source: { kind: "files", photos: files, of: files } } : { source: { kind: "folder" } }),
  };
}

/** The route's answer for the chosen name (after the slow one's delay). */
export async function folderAddressAnswer(r: LoggedRequest, c: FolderAnswerChoice): Promise<{ status: number; body?: unknown }> {
  const req = (r.body ?? {}) as FolderRequest;
  switch (c.name) {
    case "same":
      return { status: 200, body: found(req, c) };
    case "unit":
      return { status: 200, body: { ...found(req, c), match: "building", unit: "4B" } };
    case "building-no-unit":
      return { status: 200, body: { ...found(req, c), match: "building" } };
    case "parent":
      return { status: 200, body: { ...found(req, c), source: { kind: "parent" } } };
    case "too_far":
      return { status: 200, body: { ok: false, reason: "too_far", distanceM: 12500 } };
    case "no_match":
      return { status: 200, body: { ok: false, reason: "no_match" } };
    case "offline":
      return { status: 200, body: { ok: false, reason: "offline" } };
    case "slow":
      await new Promise((done) => setTimeout(done, SLOW_MS));
      return { status: 200, body: found(req, c) };
    case "malformed":
      return { status: 200, body: { ok: true, match: "same", text: req.folderName, address: { formatted: "" } } };
    case "500":
      return { status: 500, body: { error: "internal" } };
    case "401":
      return { status: 401, body: { error: "not signed in" } };
  }
}

/** The chosen answer, changed through the fakes' control route. */
export function folderAddressFake() {
  let choice: FolderAnswerChoice = { name: "same" };
  return {
    choose(c: FolderAnswerChoice) {
      choice = c;
    },
    route: (r: LoggedRequest) => folderAddressAnswer(r, choice),
  };
}
