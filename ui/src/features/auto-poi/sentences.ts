// Every sentence Auto POI shows: why it will not run, what a run did, why
// places were left out, how far the search looked, and what Undo did.
import { AUTO_POI_REQUEST_ORDER, category } from "../../domain/categories";
import type { LeftOut } from "./choose";

/** Most pins Auto POI fills a photo up to (the house pin counts). */
export const MAX_PINS_ON_PHOTO = 8;

export const BLOCKED_EXPORT =
  "This photo is an Velmorant export: its labels are already in the picture, so Auto POI does not pin it.";
export const BLOCKED_CROPPED = "Auto POI does not pin a photo cropped in Velmorant yet. POI Search adds places.";
export const BLOCKED_NO_CATEGORY = "Select at least one category, or turn off Selected categories only.";
export const blockedFull = (n: number) => `This photo shows ${n} pins already; Auto POI fills a photo up to 8.`;

export const OUTDATED_RUN =
  "Another version of Velmorant saved this photo after its last Auto POI run, so that run can no longer be undone.";
export const FAMILY_LINE = "Searches the Family preset: schools, parks and shopping.";
export const FINDING_PLACES = "Finding places...";
export const AUTO_POI_HINT = "Pin the most relevant nearby places this photo shows";

/** A local session: the web API answers no places without an account. */
export const BLOCKED_NO_ACCOUNT = "Auto POI needs a signed-in account.";

export interface BlockingInput {
  /** No account in this session (checked first: nothing else would help). */
  localSession?: boolean;
  /** The photo carries a source crop: it is an export of this program. */
  hasSourceCrop: boolean;
  /** A crop is set on the photo here. */
  hasCrop: boolean;
  /** Pins the photo shows, the house pin included. */
  shownPins: number;
  selectedOnly: boolean;
  selectedCount: number;
}

/** Why Auto POI will not run on this photo, or null when it may. */
export function blockingReason(b: BlockingInput): string | null {
  if (b.localSession) return BLOCKED_NO_ACCOUNT;
  if (b.hasSourceCrop) return BLOCKED_EXPORT;
  if (b.hasCrop) return BLOCKED_CROPPED;
  if (b.shownPins >= MAX_PINS_ON_PHOTO) return blockedFull(b.shownPins);
  if (b.selectedOnly && b.selectedCount === 0) return BLOCKED_NO_CATEGORY;
  return null;
}

/** The hint under "How many pins" when fewer than the chosen count fit; null otherwise. */
export function roomHint(pinCount: number, shownPins: number): string | null {
  const room = Math.max(0, MAX_PINS_ON_PHOTO - shownPins);
  if (room >= pinCount) return null;
  return `This photo has room for ${room} more ${room === 1 ? "pin" : "pins"}; Auto POI fills a photo up to 8.`;
}

const places = (n: number) => (n === 1 ? `${n} place` : `${n} places`);

/** The notes on pins left out, each led by a space; empty when none. */
export function leftOutNotes(l: LeftOut): string {
  let s = "";
  if (l.cover > 0)
    s += l.cover === 1 ? " 1 place left out: its label would cover others." : ` ${l.cover} places left out: their labels would cover others.`;
  if (l.notFit > 0)
    s +=
      l.notFit === 1
        ? " 1 place left out: its label would not fit inside the photo."
        : ` ${l.notFit} places left out: their labels would not fit inside the photo.`;
  return s;
}

export interface RunOutcome {
  placed: number;
  /** Found places dropped as already on the photo, placed by hand or removed. */
  excluded: number;
  /** Candidates left after the exclusions (those that went into the choice). */
  remaining: number;
  leftOut: LeftOut;
}

/** The result sentence of a run (without the rule sentence). */
export function resultSentence(r: RunOutcome): string {
  if (r.placed > 0) return `Suggested ${places(r.placed)}.${leftOutNotes(r.leftOut)}`;
  if (r.excluded > 0 && r.remaining === 0) return "Every place Auto POI found is already on this photo, placed by hand or removed.";
  return `${r.excluded > 0 ? "No other place" : "No place"} qualified for a pin in this photo.${leftOutNotes(r.leftOut)}`;
}

/** Whether the rule sentence follows: nothing placed although more candidates remained than were left out. */
export function ruleApplies(r: RunOutcome): boolean {
  return r.placed === 0 && r.remaining > r.leftOut.cover + r.leftOut.notFit;
}

/** The rule sentence, led by a space, with the run's maximum distance as the view writes distances. */
export function ruleSentence(maxDistanceM: number, distance: (m: number) => string): string {
  return ` Auto POI pins places inside the frame, below the horizon and within ${distance(maxDistanceM)} of the drone.`;
}

/** An answer with no places and no starred ones ends at once: no pin, and the rule. */
export function emptyAnswerResult(): { line: string; rule: true } {
  return { line: resultSentence({ placed: 0, excluded: 0, remaining: 0, leftOut: { cover: 0, notFit: 0 } }), rule: true };
}

const MONTHS = [
  "January", "February", "March", "April", "May", "June",
  "July", "August", "September", "October", "November", "December",
];

/**
 * A run's sentence as shown: a run made before this start of the interface
 * is dated ("On 3 March 2026: …", the local calendar day).
 */
export function shownRunSentence(at: string, sentence: string, startedAt: Date): string {
  const when = new Date(at);
  if (Number.isNaN(when.getTime()) || when.getTime() >= startedAt.getTime()) return sentence;
  return `On ${when.getDate()} ${MONTHS[when.getMonth()]} ${when.getFullYear()}: ${sentence}`;
}

/** "a", "a and b", "a, b and c". */
export function joinAnd(items: readonly string[]): string {
  if (items.length <= 1) return items.join("");
  return `${items.slice(0, -1).join(", ")} and ${items[items.length - 1]}`;
}

const capitalise = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);
const lowerLabel = (id: string) => (category(id)?.label ?? id).toLowerCase();
const PLURAL_LABELS = new Set(["schools", "parks", "landmarks"]);
const inRequestOrder = (ids: Iterable<string>) => {
  const set = new Set(ids);
  const known = AUTO_POI_REQUEST_ORDER.filter((id) => set.has(id));
  return [...known, ...[...set].filter((id) => !(known as readonly string[]).includes(id)).sort()];
};

/**
 * The note for categories the service answered from an earlier, smaller
 * search of the area: null when every category got the reach asked for.
 */
export function shortReachNote(
  asked: Readonly<Record<string, number>>,
  answered: Readonly<Record<string, number>> | undefined,
  distance: (m: number) => string,
): string | null {
  if (!answered) return null;
  const short = inRequestOrder(Object.keys(asked)).filter(
    (id) => Object.hasOwn(answered, id) && answered[id]! < asked[id]!,
  );
  if (short.length === 0) return null;
  if (short.length === 1) {
    const id = short[0]!;
    const verb = PLURAL_LABELS.has(id) ? "were" : "was";
    return `${capitalise(lowerLabel(id))} ${verb} taken from this area's earlier POI Search, which looked within ${distance(answered[id]!)}.`;
  }
  const names = capitalise(joinAnd(short.map(lowerLabel)));
  const reaches = joinAnd(short.map((id) => `${lowerLabel(id)} within ${distance(answered[id]!)}`));
  return `${names} were taken from this area's earlier POI Search, which looked for ${reaches}.`;
}

export type CentreKind = "address" | "shoot" | "drone";
const CENTRE_WORDS: Record<CentreKind, string> = {
  address: "the address",
  shoot: "the shoot's point",
  drone: "the drone",
};

/**
 * Where the search stops short of the slider's distance: for each reach
 * shorter than the maximum distance plus the drone's distance from the
 * centre, "Within {reach} of {centre}: {categories}." (nearest reach first).
 */
export function reachNote(
  reaches: Readonly<Record<string, number>>,
  maxDistanceM: number,
  droneFromCentreM: number,
  centre: CentreKind,
  distance: (m: number) => string,
): string | null {
  const limit = maxDistanceM + Math.max(0, Number.isFinite(droneFromCentreM) ? droneFromCentreM : 0);
  const groups = new Map<number, string[]>();
  for (const id of inRequestOrder(Object.keys(reaches))) {
    const r = reaches[id]!;
    if (!(r < limit)) continue;
    const list = groups.get(r);
    if (list) list.push(id);
    else groups.set(r, [id]);
  }
  if (groups.size === 0) return null;
  return [...groups]
    .sort((a, b) => a[0] - b[0])
    .map(([r, ids]) => `Within ${distance(r)} of ${CENTRE_WORDS[centre]}: ${joinAnd(ids.map(lowerLabel))}.`)
    .join(" ");
}

/** A failed search, as the tab says it. */
export function autoPoiFailureSentence(f: { network: boolean; status: number | null; refusal: string | null }): string {
  if (f.refusal) return f.refusal;
  if (f.network || f.status === null) return "Auto POI could not reach the places service. Try again.";
  return `The Auto POI search failed (error ${f.status}). Try again.`;
}

/** What Undo did: every pin the run added, or fewer when some were kept or had gone. */
export function undoSentence(undone: number, placed: number): string {
  if (undone < placed)
    return undone === 1 ? "Removed the pin left from this run." : `Removed the ${undone} pins left from this run.`;
  return undone === 1 ? "Removed the pin this run added." : `Removed the ${undone} pins this run added.`;
}

/** The line under the Undo link. */
export function undoPreview(n: number): string {
  return n === 1 ? "Undo removes this pin." : `Undo removes these ${n} pins.`;
}

/** The tab's fixed words. */
export const AUTO_POI_TEXTS = Object.freeze({
  selectedOnly: "Selected categories only",
  customPreset: "Custom",
  howManyPins: "How many pins",
  starredFirst: "Your starred places first",
  distanceFromDrone: "Distance from the drone",
  button: "Auto POI",
  tryAgain: "Try again",
  pinsFromRun: "Pins from this run",
  saveToFavorites: "Save to favorites",
  removeFromFavorites: "Remove from favorites",
  showInImage: "Show in this image",
  hideInImage: "Hide in this image",
  notInFrame: "Not in frame",
  removeEverywhere: "Remove POI from all images",
  undo: "Undo",
  openInPoisInImage: "Open in POIs in image",
});
