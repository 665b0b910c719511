// A pin's fingerprint: what the user may have changed about a pin since a
// run placed it (its custom name, its star, hand-set offsets on any photo).
// Undo leaves a pin whose fingerprint moved.
import type { PhotoEditState, Point } from "../../domain/photoEdit";
import { sameOffset } from "../arrange";

/** The cyrb53 string hash over UTF-16 code units: both 32-bit halves. */
export function cyrb53Halves(text: string, seed = 0): { h1: number; h2: number } {
  let h1 = 3735928559 ^ seed;
  let h2 = 1103547991 ^ seed;
  for (let i = 0; i < text.length; i++) {
    const ch = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ ch, 2654435761);
    h2 = Math.imul(h2 ^ ch, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507);
  h1 ^= Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507);
  h2 ^= Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return { h1: h1 >>> 0, h2: h2 >>> 0 };
}

/** One photo's hand-set offsets of a pin: [file name, label offset, dot offset]. */
export type PinOffsets = [string, Point | null, Point | null];

export interface PinMarkInput {
  customName: string | null | undefined;
  starred: boolean;
  offsets: readonly PinOffsets[];
}

/** The fingerprint: h2 and h1 in base 36 joined by a point. */
export function pinFingerprint(p: PinMarkInput): string {
  // Plain string order (UTF-16 code units), the same on every machine.
  const rows = [...p.offsets].sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  const { h1, h2 } = cyrb53Halves(JSON.stringify([p.customName ?? null, p.starred, rows]));
  return `${h2.toString(36)}.${h1.toString(36)}`;
}

const own = <T,>(m: Readonly<Record<string, T>> | undefined, k: string): T | undefined =>
  m && Object.hasOwn(m, k) ? m[k] : undefined;

/**
 * A pin's hand-set offsets on one photo: the label offset unless it is the
 * one set automatically, and the dot offset; null when the photo has neither.
 */
export function handOffsets(file: string, state: PhotoEditState, id: string): PinOffsets | null {
  const label = own(state.poiOffsets, id) ?? null;
  const auto = own(state.autoLabelOffsets, id);
  const byHand = label && !(auto && sameOffset(label, auto)) ? { x: label.x, y: label.y } : null;
  const dotOffset = own(state.poiBaseOffsets, id);
  const dot = dotOffset ? { x: dotOffset.x, y: dotOffset.y } : null;
  return byHand || dot ? [file, byHand, dot] : null;
}

/** The fingerprint of a pin over every photo of the folder. */
export function pinMark(
  id: string,
  place: { customName?: string | null } | undefined,
  starred: boolean,
  photos: Readonly<Record<string, PhotoEditState>>,
): string {
  const offsets: PinOffsets[] = [];
  for (const [file, state] of Object.entries(photos)) {
    const row = handOffsets(file, state, id);
    if (row) offsets.push(row);
  }
  return pinFingerprint({ customName: place?.customName ?? null, starred, offsets });
}
