// The engine's shared state: the bookkeeping every part reads and changes, and the small questions they all ask.
import { fileName } from "../../../domain/photoOrder";
import type { PhotoEditState } from "../../../domain/photoEdit";
import { isAwaiting, type FolderSidecarState } from "../../../state/sidecarFolder";
import type { BoundaryStyle, DistanceSettings, UnreadValue } from "../document";
import { hasContent } from "./contentRules";
import type { IdentityResolver } from "./identity";
import type { Clock, Notices, PersistencePorts, SessionModel, SidecarSlot, SidecarStore } from "./ports";

/** One change of a document's text (null: there is none); null back when nothing is to be written. */
export type Patch = (text: string | null) => string | null;
export type FolderValue<T> = { known: boolean; value: T | UnreadValue | null };

/**
 * One engine's state, given to each of its parts. The collections are shared
 * as they are; the values that are replaced (the folder settings, the failure,
 * the opening's generation, the AI queue) are read and set through this object.
 */
export interface EngineContext {
  readonly ports: PersistencePorts;
  readonly store: SidecarStore;
  readonly clock: Clock;
  readonly session: SessionModel;
  readonly slot: SidecarSlot;
  readonly notices: Notices;
  readonly identity: IdentityResolver;

  /** The text last read from or written to each photo's sidecar. */
  readonly lastText: Map<string, string>;
  /** The state each photo had when its sidecar was read. */
  readonly readStates: Map<string, { state: PhotoEditState; canonical?: string }>;
  /** The session's own writes to each sidecar (saves and deletes), to tell them from other writers. */
  readonly writesSent: Map<string, number>;
  /** Photos to be written as soon as they can be. */
  readonly pending: Set<string>;
  /** Unreadable sidecars being read again. */
  readonly rereads: Set<string>;
  /** POIs removed from the open folder: left out of documents read later. */
  readonly removedPois: Set<string>;
  /** Photos whose sidecar was found unreadable and never read since (kept across folders). */
  readonly neverRead: Set<string>;
  /** Photos of the restore under way whose document lists more POIs than are read. */
  readonly tooManyPois: Set<string>;
  /** Each folder's background tasks, one after the other. */
  readonly folderQueues: Map<string, Promise<void>>;
  /**
   * Writes not answered yet: a flush waits for them too (the store may hold
   * writes back to let the window draw).
   */
  readonly inFlight: Set<Promise<unknown>>;
  /** Errors that came from writing (not from reading or patching). */
  readonly writeErrors: Set<unknown>;
  /** Photos whose last save failed: their edits are only in memory until a save succeeds. */
  readonly unsaved: Set<string>;

  aiQueue: Promise<unknown>;
  distance: FolderValue<DistanceSettings>;
  nextBoundary: FolderValue<BoundaryStyle>;
  /** Saves into the open folder are failing: the folder's name and the cause. */
  failure: { folder: string; cause: string } | null;
  /** The opening's generation given to the listing, to tell the restore of the same opening. */
  openingGen: number | null;

  st(): FolderSidecarState;
  gen(): number;
  flight(): boolean;
  sleep(ms: number): Promise<void>;
  awaiting(p: string): boolean;
  unreadable(p: string): boolean;
  folderName(f: string | null): string;
  sidecarName(p: string): string;
  /** The photo's state holds something worth a sidecar. */
  content(p: string): boolean;
  inFolder(p: string): boolean;
  setUnreadable(fn: (s: Set<string>) => void): void;
}

export function createEngineContext(ports: PersistencePorts, identity: IdentityResolver): EngineContext {
  const { store, clock, session, slot, notices } = ports;
  const st = (): FolderSidecarState => slot.get();
  const gen = () => st().gen;
  const flight = () => session.flightData();
  const sleep = (ms: number) => new Promise<void>((done) => clock.setTimeout(done, ms));
  const awaiting = (p: string) => isAwaiting(st(), p);
  const unreadable = (p: string) => st().unreadable.has(p);
  const folderName = (f: string | null) => (f ? fileName(f.replace(/[\\/]+$/, "")) : "");
  const sidecarName = (p: string) => `${fileName(p)}.velmor`;
  const content = (p: string) => hasContent(session.photoState(p), flight());
  const inFolder = (p: string) => st().paths.has(p) || session.photoPaths().includes(p);

  function setUnreadable(fn: (s: Set<string>) => void) {
    const next = new Set(st().unreadable);
    fn(next);
    slot.set({ unreadable: next });
  }

  return {
    ports,
    store,
    clock,
    session,
    slot,
    notices,
    identity,
    lastText: new Map(),
    readStates: new Map(),
    writesSent: new Map(),
    pending: new Set(),
    rereads: new Set(),
    removedPois: new Set(),
    neverRead: new Set(),
    tooManyPois: new Set(),
    folderQueues: new Map(),
    inFlight: new Set(),
    writeErrors: new Set(),
    unsaved: new Set(),
    aiQueue: Promise.resolve(),
    distance: { known: false, value: null },
    nextBoundary: { known: false, value: null },
    failure: null,
    openingGen: null,
    st,
    gen,
    flight,
    sleep,
    awaiting,
    unreadable,
    folderName,
    sidecarName,
    content,
    inFolder,
    setUnreadable,
  };
}
