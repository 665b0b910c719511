// The folder question's flow: whether to ask, the request, the re-listing of
// the folder's saved edits, the answer, the offline re-check, and the one
// pending question that a folder change or a newer question drops.
import type { ExifData } from "../../domain/exif";
import type { PhotoEditState, ShootOrigin } from "../../domain/photoEdit";
import { positionOf } from "../positioning";
import { createRunMemory, mayAsk, type PhotoKey } from "./folderQuestion";
import { nearPoint } from "./nearPoint";
import { LISTING_FAILED_TOAST } from "./questionTexts";
import { folderAddressRequest, type FolderAddressAnswer } from "./request";
import type { FolderAddressOutcome } from "./resolve";

type Found = Extract<FolderAddressAnswer, { ok: true }>;

/** The card to show: the found address to confirm, or the field to type one in. */
export type Question =
  | { folder: string; step: "question"; answer: Found }
  | { folder: string; step: "field"; text: string; unchecked: boolean };

export interface QuestionPorts {
  flightData: boolean;
  localSession: boolean;
  folder(): string | null;
  /** Raised by every folder opening. */
  generation(): number;
  offline(): boolean;
  sidecarsRead(): boolean;
  folderOrigin(): ShootOrigin | null;
  isSample(folder: string): boolean;
  walkthroughRunning(): boolean;
  photos(): ReadonlyArray<{ path: string; exif: ExifData | null | undefined }>;
  edits(): Readonly<Record<string, PhotoEditState | undefined>>;
  /** The photos with a sidecar; rejects when the folder cannot be listed. */
  scanSidecars(folder: string): Promise<string[]>;
  resolve(request: NonNullable<ReturnType<typeof folderAddressRequest>>): Promise<FolderAddressOutcome>;
  probeNow(): Promise<boolean>;
  warn(text: string): void;
  /** An origin remembered from earlier in the run, applied without asking. */
  applyRemembered(origin: ShootOrigin): void;
  show(q: Question | null): void;
  log?(...a: unknown[]): void;
}

const keysOf = (photos: ReturnType<QuestionPorts["photos"]>): PhotoKey[] =>
  photos.map((p) => ({ path: p.path, captureTime: p.exif?.date_time_original ?? null, fileSize: p.exif?.file_size ?? null }));

export function createFolderQuestion(ports: QuestionPorts) {
  const memory = createRunMemory();
  let ticket = 0;
  // The opening a question was started for; started again only after a folder change or going online.
  let startedFor: number | null = null;
  let pending: Question | null = null;

  const show = (q: Question | null) => {
    pending = q;
    ports.show(q);
  };

  /** Looks whether the open folder is to be asked, and asks it. Safe to call on any change. */
  async function consider(): Promise<void> {
    const folder = ports.folder();
    const gen = ports.generation();
    if (folder === null || startedFor === gen || pending) return;
    // Nothing is remembered or asked before the sidecars are read: the photos are
    // not looked at yet (this runs on every metadata update of an opening).
    if (!ports.flightData || !ports.sidecarsRead()) return;
    const photos = ports.photos();
    const edits = ports.edits();
    // Decided earlier in the run for these very photos: applied again without asking.
    const remembered = ports.flightData && ports.sidecarsRead() && !ports.folderOrigin() ? memory.recall(folder, keysOf(photos)) : null;
    if (remembered) {
      startedFor = gen;
      ports.applyRemembered(remembered);
      return;
    }
    const near = nearPoint(photos.map((p) => positionOf(p.exif)));
    const ok = mayAsk({
      flightData: ports.flightData,
      offline: ports.offline(),
      sidecarsRead: ports.sidecarsRead(),
      folderHasOrigin: ports.folderOrigin() !== null,
      isSample: ports.isSample(folder),
      somePhotoWithoutOwn: photos.some((p) => !edits[p.path]?.origin),
      hasNearPoint: near !== null,
      walkthroughRunning: ports.walkthroughRunning(),
      decidedThisRun: false,
      localSession: ports.localSession,
    });
    if (!ok || !near) return;
    startedFor = gen;
    const request = folderAddressRequest(folder, near, photos.map((p) => p.path));
    if (!request) return;
    const mine = ++ticket;
    const stale = () => mine !== ticket || ports.generation() !== gen || ports.folder() !== folder;

    let listed: string[];
    try {
      listed = await ports.scanSidecars(folder);
    } catch (e) {
      ports.log?.("[Origin] listing the folder's sidecars failed:", e);
      if (!stale()) ports.warn(LISTING_FAILED_TOAST);
      return;
    }
    if (stale()) return;
    const open = new Set(photos.map((p) => p.path));
    // Saved edits of photos not opened: the folder was opened in part, and its address is not asked.
    if (listed.some((p) => !open.has(p))) return;

    const outcome = await ports.resolve(request);
    if (stale()) return;
    if (!outcome.ok && outcome.reason === "offline") {
      const online = await ports.probeNow();
      if (stale()) return;
      if (!online) {
        // Asked again once the interface is online.
        startedFor = null;
        return;
      }
    }
    if (ports.folderOrigin()) return;
    if (outcome.ok) show({ folder, step: "question", answer: outcome });
    else {
      const unchecked = outcome.reason === "failed" || outcome.reason === "offline";
      show({ folder, step: "field", text: "", unchecked });
    }
  }

  return {
    consider,
    get pending() {
      return pending;
    },
    /** The user made the change: the folder is decided for the run. */
    decide(origin: ShootOrigin | null) {
      const q = pending;
      if (!q) return;
      if (origin) memory.remember(q.folder, origin, keysOf(ports.photos()));
      show(null);
    },
    /** Moves the open card to its field step. */
    toField(text: string) {
      if (pending) show({ folder: pending.folder, step: "field", text, unchecked: false });
    },
    /** A folder change: the pending question goes, and a newer opening may ask. */
    folderChanged() {
      ticket++;
      startedFor = null;
      if (pending) show(null);
    },
    /** Back online: a folder left undecided while offline is asked now. */
    onlineAgain() {
      void consider();
    },
  };
}
export type FolderQuestion = ReturnType<typeof createFolderQuestion>;
