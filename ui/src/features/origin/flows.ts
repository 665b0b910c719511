// The three ways the user changes where distances are measured from (the
// folder's origin, a photo's own, or the shoot itself), renaming the shown
// address, and the house pin's two resets. Ports keep them testable.
import { upperCaseUnit } from "../../domain/address";
import type { PhotoEditState, ShootOrigin } from "../../domain/photoEdit";
import {
  folderChangeQuestion,
  handPin,
  keepPinIfMatching,
  ownOriginAfter,
  pinMatches,
  pinsLostByFolderChange,
  PHOTO_CHANGE_QUESTION,
} from "./changes";
import { estimateShootOrigin, type ShootEstimate } from "./estimate";
import { withoutScope } from "./records";
import type { Shot } from "./shot";

export interface OriginPorts {
  photoPaths(): readonly string[];
  edits(): Readonly<Record<string, PhotoEditState | undefined>>;
  /** Replaces the given photos' states at once. */
  setEdits(changes: ReadonlyMap<string, PhotoEditState>): void;
  folderOrigin(): ShootOrigin | null;
  setFolderOrigin(origin: ShootOrigin | null): void;
  /** The interface's warning box: true to go on. */
  confirm(text: string, options: { title: string }): Promise<boolean>;
  /** The cameras of the folder's photos that have a pose. */
  shots(): Shot[];
  /** The default label offset of the house pin on this photo, when its width is known. */
  defaultPinLabelOffset(path: string): number | null;
  log?(...a: unknown[]): void;
}

export type SkipScope = { scope: "folder" } | { scope: "photo"; path: string };

/** A picked or found address as an origin; its name's unit prefix upper-cased. */
export function addressOrigin(p: { lat: number; lon: number; name: string; address: string; placeId?: string | null }): ShootOrigin {
  return {
    kind: "address",
    lat: p.lat,
    lon: p.lon,
    name: upperCaseUnit(p.name),
    address: p.address,
    ...(p.placeId ? { placeId: p.placeId } : {}),
  };
}

/** The folder's origin from a shoot estimate: its point, else the drone. */
export function originFromEstimate(e: ShootEstimate): ShootOrigin {
  return e.kind === "one" ? { kind: "camera", lat: e.lat, lon: e.lon, from: e.from } : { kind: "drone" };
}

export function createOriginFlows(ports: OriginPorts) {
  /** Sets (or with null removes) the folder origin; false when the user declined. */
  async function setFolderOrigin(next: ShootOrigin | null): Promise<boolean> {
    const clean = next ? withoutScope(next) : null;
    const lost = pinsLostByFolderChange(ports.edits(), ports.photoPaths(), clean);
    if (lost.length > 0) {
      const q = folderChangeQuestion(lost.length);
      if (!(await ports.confirm(q.text, { title: q.title }))) return false;
      const edits = ports.edits();
      const changes = new Map<string, PhotoEditState>();
      for (const p of lost) changes.set(p, { ...(edits[p] ?? {}), anchor: null });
      ports.setEdits(changes);
    }
    ports.setFolderOrigin(clean);
    return true;
  }

  /** Gives the photo its own origin (or with null, or the folder's, returns it to the folder's). */
  async function setPhotoOrigin(next: ShootOrigin | null, path: string): Promise<boolean> {
    const folder = ports.folderOrigin();
    const own = ownOriginAfter(next, folder);
    const effective = own ?? folder;
    const pin = handPin(ports.edits()[path]);
    if (pin && !pinMatches(pin, effective)) {
      if (!(await ports.confirm(PHOTO_CHANGE_QUESTION.text, { title: PHOTO_CHANGE_QUESTION.title }))) return false;
    }
    const state = ports.edits()[path] ?? {};
    ports.setEdits(new Map([[path, keepPinIfMatching({ ...state, origin: own }, effective)]]));
    return true;
  }

  /** Measures from the shoot: a photo from its drone; the folder from the shoot's estimated point. */
  function skipToShoot(target: SkipScope): Promise<boolean> {
    if (target.scope === "photo") return setPhotoOrigin({ kind: "drone" }, target.path);
    const estimate = estimateShootOrigin(ports.shots());
    ports.log?.("[Origin] shoot estimate:", JSON.stringify(estimate));
    return setFolderOrigin(originFromEstimate(estimate));
  }

  /** A new shown name for the photo's own address, else the folder's; an empty text changes nothing. */
  function renameAddress(path: string, text: string): boolean {
    const name = text.trim();
    if (name === "") return false;
    const state = ports.edits()[path];
    if (state?.origin?.kind === "address") {
      if (state.origin.name === name) return false;
      ports.setEdits(new Map([[path, { ...state, origin: { ...state.origin, name } }]]));
      return true;
    }
    const folder = ports.folderOrigin();
    if (folder?.kind !== "address" || folder.name === name) return false;
    ports.setFolderOrigin({ ...folder, name });
    return true;
  }

  /** "Back to the address position": the hand-placed pin goes; the address places it again. */
  function pinBackToAddress(path: string) {
    const state = ports.edits()[path];
    if (!handPin(state)) return;
    ports.setEdits(new Map([[path, { ...state, anchor: null }]]));
  }

  /** "Reset label position": the pin's label back to its default height. */
  function resetPinLabel(path: string) {
    const offset = ports.defaultPinLabelOffset(path);
    if (offset === null) return;
    ports.setEdits(new Map([[path, { ...(ports.edits()[path] ?? {}), anchorLabelOffset: offset }]]));
  }

  return { setFolderOrigin, setPhotoOrigin, skipToShoot, renameAddress, pinBackToAddress, resetPinLabel };
}
export type OriginFlows = ReturnType<typeof createOriginFlows>;
