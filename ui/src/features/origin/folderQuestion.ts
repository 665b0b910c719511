// When a folder is asked for its address, and what the run remembers of the
// answer so that reopening the folder does not ask again.
import type { ShootOrigin } from "../../domain/photoEdit";

export interface QuestionConditions {
  flightData: boolean;
  offline: boolean;
  sidecarsRead: boolean;
  folderHasOrigin: boolean;
  isSample: boolean;
  /** Some photo has no origin of its own. */
  somePhotoWithoutOwn: boolean;
  hasNearPoint: boolean;
  walkthroughRunning: boolean;
  decidedThisRun: boolean;
  /** No account in this session: nothing is asked (the card offers Skip instead). */
  localSession: boolean;
}

export function mayAsk(c: QuestionConditions): boolean {
  return (
    c.flightData &&
    !c.offline &&
    c.sidecarsRead &&
    !c.folderHasOrigin &&
    !c.isSample &&
    c.somePhotoWithoutOwn &&
    c.hasNearPoint &&
    !c.walkthroughRunning &&
    !c.decidedThisRun &&
    !c.localSession
  );
}

/** A photo as the run remembers it: the same file, taken at the same time, of the same size. */
export interface PhotoKey {
  path: string;
  captureTime: string | null;
  fileSize: number | null;
}

const keyText = (k: PhotoKey) => JSON.stringify([k.path, k.captureTime, k.fileSize]);

/** The folders decided in this run: folder → origin and the photos it was decided for. */
export function createRunMemory() {
  const decided = new Map<string, { origin: ShootOrigin; photos: Set<string> }>();
  return {
    remember(folder: string, origin: ShootOrigin, photos: readonly PhotoKey[]) {
      decided.set(folder, { origin, photos: new Set(photos.map(keyText)) });
    },
    /** The remembered origin, when every current photo was among those it was decided for. */
    recall(folder: string, photos: readonly PhotoKey[]): ShootOrigin | null {
      const d = decided.get(folder);
      if (!d) return null;
      return photos.every((p) => d.photos.has(keyText(p))) ? d.origin : null;
    },
    forget(folder: string) {
      decided.delete(folder);
    },
  };
}
export type RunMemory = ReturnType<typeof createRunMemory>;
