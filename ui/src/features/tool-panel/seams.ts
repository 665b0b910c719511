// What later features hand the tool panel: tab bodies, the reasons that
// disable a tab, photo notices and the camera's description for Info. Until
// a tab's owner lands, its body is an empty panel with its title.
import type { ComponentType } from "react";
import type { ExifData } from "../../domain/exif";
import type { PhotoEditState } from "../../domain/photoEdit";
import type { TabId } from "../../domain/tabs";
import type { PhotoEntry } from "../../state/photos";

export type NoticeSeverity = "error" | "warning" | "info";

export interface PhotoNotice {
  id: string;
  severity: NoticeSeverity;
  title: string;
  message: string;
  action?: { label: string; run(): void };
}

export interface NoticeContext {
  photo: PhotoEntry;
  edits: PhotoEditState | undefined;
  flightData: boolean;
}

/**
 * Notices of one kind, in the list's order: saved edits 10, positioning
 * checks 20, missing metadata 30, unreadable metadata 40, distance origin 50.
 */
export interface NoticeProvider {
  id: string;
  order: number;
  notices(ctx: NoticeContext): PhotoNotice[];
}

export interface TabBodyProps {
  path: string | null;
}

type Listener = () => void;
const listeners = new Set<Listener>();
let version = 0;
const bump = () => {
  version++;
  for (const f of listeners) f();
};
export const seamStore = {
  subscribe: (fn: Listener) => {
    listeners.add(fn);
    return () => void listeners.delete(fn);
  },
  snapshot: () => version,
};

const bodies = new Map<TabId, ComponentType<TabBodyProps>>();
const tops = new Map<TabId, ComponentType<TabBodyProps>>();
const reasons = new Map<TabId, () => string | null>();
const providers: NoticeProvider[] = [];
let describeCamera: ((exif: ExifData) => string | null) | null = null;

export function registerTabBody(id: TabId, body: ComponentType<TabBodyProps>): () => void {
  bodies.set(id, body);
  bump();
  return () => {
    if (bodies.get(id) === body) bodies.delete(id);
    bump();
  };
}

export function tabBody(id: TabId): ComponentType<TabBodyProps> | undefined {
  return bodies.get(id);
}

/** A panel at the top of a tab, above its body (e.g. Correct all POIs on "POIs in image"). */
export function registerTabTop(id: TabId, top: ComponentType<TabBodyProps>): () => void {
  tops.set(id, top);
  bump();
  return () => {
    if (tops.get(id) === top) tops.delete(id);
    bump();
  };
}

export function tabTop(id: TabId): ComponentType<TabBodyProps> | undefined {
  return tops.get(id);
}

/** A tab's disable reason (shown as its hint), or null when usable. */
export function registerTabReason(id: TabId, reason: () => string | null): () => void {
  reasons.set(id, reason);
  bump();
  return () => {
    if (reasons.get(id) === reason) reasons.delete(id);
    bump();
  };
}

export function tabDisabledReason(id: TabId): string | null {
  return reasons.get(id)?.() ?? null;
}

export function registerNoticeProvider(p: NoticeProvider): () => void {
  const i = providers.findIndex((x) => x.id === p.id);
  if (i >= 0) providers.splice(i, 1);
  providers.push(p);
  providers.sort((a, b) => a.order - b.order);
  bump();
  return () => {
    const j = providers.indexOf(p);
    if (j >= 0) providers.splice(j, 1);
    bump();
  };
}

export function photoNotices(ctx: NoticeContext): PhotoNotice[] {
  return providers.flatMap((p) => {
    try {
      return p.notices(ctx);
    } catch (e) {
      console.error("[Notices] a notice failed:", p.id, e);
      return [];
    }
  });
}

/** The camera database's description of the model (else Info shows the model). */
export function setCameraDescriber(fn: ((exif: ExifData) => string | null) | null) {
  describeCamera = fn;
  bump();
}

export function cameraDescription(exif: ExifData): string | null {
  return describeCamera?.(exif) ?? null;
}
