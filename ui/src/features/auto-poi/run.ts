// The steps of an Auto POI run around the pin choice, as data: the starred
// candidates, the places already taken on the photo, what applying the pins
// changes, and the record the run leaves.
import type { AutoPoiRun, PhotoEditState, Point } from "../../domain/photoEdit";
import type { ProjectPlace } from "../../state/project";
import { sameOffset } from "../arrange";
import { starredReach, type PlaceInput, type SearchRadius } from "../places";
import type { AutoPoiCandidate, StarredRank } from "./candidates";
import { leftOutCounts, selectAutoPoiPins, type ChosenPin, type PinChoiceOptions } from "./choose";
import { resultSentence, ruleApplies, type RunOutcome } from "./sentences";

/** How far a starred place may lie to get a pin: the places' starred reach, at the account's search radius. */
export function starredReachM(categoryId: string | null | undefined, searchRadius: SearchRadius = {}): number {
  return starredReach(categoryId ?? undefined, searchRadius);
}

/** A place of the photo's profile or of the user's starred places, with its place key. */
export interface StarredPlace extends PlaceInput {
  key: string;
}

/**
 * Starred candidates (before projection), keyed by place key: the profile's
 * places, then the user's starred places the profile does not hold.
 */
export function starredCandidates(profile: readonly StarredPlace[], favorites: readonly StarredPlace[]): AutoPoiCandidate[] {
  const out: AutoPoiCandidate[] = [];
  const seen = new Set<string>();
  const add = (p: StarredPlace, starred: StarredRank) => {
    if (seen.has(p.key) || !Number.isFinite(p.lat) || !Number.isFinite(p.lon)) return;
    seen.add(p.key);
    const c: AutoPoiCandidate = {
      id: p.key, name: p.name, address: p.address ?? null, lat: p.lat, lon: p.lon, categoryId: p.categoryId ?? null,
      rating: null, userRatingCount: null, relevance: null, popularityRank: null, starred,
    };
    if (p.customName !== undefined) c.customName = p.customName;
    if (p.placeId !== undefined) c.placeId = p.placeId;
    out.push(c);
  };
  for (const p of profile) add(p, 0);
  for (const p of favorites) add(p, 1);
  return out;
}

/** Projected starred candidates within their starred reach. */
export function starredInReach(cs: readonly AutoPoiCandidate[]): AutoPoiCandidate[] {
  return cs.filter((c) => c.starred === undefined || (Number.isFinite(c.distanceM) && c.distanceM! <= starredReachM(c.categoryId)));
}

/** Starred candidates first, then the found ones that are not one of them. */
export function mergeCandidates(starred: readonly AutoPoiCandidate[], found: readonly AutoPoiCandidate[]): AutoPoiCandidate[] {
  const known = new Set<string>();
  for (const s of starred) {
    known.add(s.id);
    if (s.placeId) known.add(s.placeId);
  }
  return [...starred, ...found.filter((f) => !known.has(f.id))];
}

const own = <T,>(m: Readonly<Record<string, T>> | undefined | null, k: string): T | undefined =>
  m && Object.hasOwn(m, k) ? m[k] : undefined;

/** A label offset set by hand: one the photo has that is not its automatic one. */
export function labelMovedByHand(state: PhotoEditState, id: string): boolean {
  const offset = own(state.poiOffsets, id);
  if (!offset || (offset.x === 0 && offset.y === 0)) return false;
  const auto = own(state.autoLabelOffsets, id);
  return !(auto && sameOffset(offset, auto));
}

/**
 * Keys of the places the photo already has: enabled on it, or with a dot
 * moved or a label offset set by hand on it.
 */
export function takenKeys(state: PhotoEditState, places: readonly ProjectPlace[], keyOf: (p: ProjectPlace) => string): Set<string> {
  const enabled = new Set(state.enabledPoiIds ?? []);
  const out = new Set<string>();
  for (const p of places) {
    if (enabled.has(p.id) || own(state.poiBaseOffsets, p.id) !== undefined || labelMovedByHand(state, p.id)) out.add(keyOf(p));
  }
  return out;
}

/**
 * Candidates not taken: a place removed from the project in this session, or
 * one the photo already has, is dropped and counted as excluded. A starred
 * candidate's id is its key; a found one's is its provider id, which is its key.
 */
export function dropTaken(
  cs: readonly AutoPoiCandidate[],
  taken: ReadonlySet<string>,
  removed: ReadonlySet<string>,
): { kept: AutoPoiCandidate[]; excluded: number } {
  const kept = cs.filter((c) => !taken.has(c.id) && !removed.has(c.id));
  return { kept, excluded: cs.length - kept.length };
}

/** The id a place created by a run gets. */
export const createdPlaceId = (candidateId: string) => `poi-place-${candidateId}`;

export interface AppliedPins {
  /** Ids of the project places the pins are, in pick order. */
  pinIds: string[];
  /** Places to add to the project. */
  created: ProjectPlace[];
  /** Label offsets to write (also as automatic ones); null: none. */
  offsets: Record<string, Point | null>;
  prevOffsets: Record<string, Point | null>;
  prevAutoLabelOffsets: Record<string, Point | null>;
}

/**
 * What applying the chosen pins changes: a pin that is a project place
 * already (a starred one by its key, a found one by provider id) reuses it;
 * the others become new places. Pins new to the photo get the label offset
 * the choice found, the previous offsets kept for undo.
 */
export function applyPins(
  pins: readonly ChosenPin[],
  places: readonly ProjectPlace[],
  state: PhotoEditState,
  keyOf: (p: ProjectPlace) => string,
): AppliedPins {
  const out: AppliedPins = { pinIds: [], created: [], offsets: {}, prevOffsets: {}, prevAutoLabelOffsets: {} };
  const enabled = new Set(state.enabledPoiIds ?? []);
  for (const pin of pins) {
    const existing =
      pin.starred !== undefined ? places.find((p) => keyOf(p) === pin.id) : places.find((p) => p.placeId === pin.id);
    let id: string;
    if (existing) id = existing.id;
    else {
      id = createdPlaceId(pin.id);
      const place: ProjectPlace = { id, name: pin.name, lat: pin.lat, lon: pin.lon, address: pin.address ?? "" };
      if (pin.starred !== undefined && pin.customName !== undefined) place.customName = pin.customName;
      const placeId = pin.starred !== undefined ? pin.placeId : pin.id;
      if (placeId) place.placeId = placeId;
      if (pin.categoryId) place.categoryId = pin.categoryId;
      out.created.push(place);
    }
    out.pinIds.push(id);
    out.prevOffsets[id] = own(state.poiOffsets, id) ?? null;
    out.prevAutoLabelOffsets[id] = own(state.autoLabelOffsets, id) ?? null;
    if (!enabled.has(id)) {
      const dy = pin.labelDy ?? 0;
      out.offsets[id] = pin.labelDx === 0 && dy === 0 ? null : { x: pin.labelDx, y: dy };
    }
  }
  return out;
}

/** The record a run leaves on its photo. */
export function runRecord(r: {
  at: string;
  line: string;
  rule: boolean;
  maxDistanceM: number;
  applied: AppliedPins;
  marks: Record<string, string>;
  searchNote?: string | null;
}): AutoPoiRun {
  const record: AutoPoiRun = {
    at: r.at,
    line: r.line,
    rule: r.rule,
    maxDistanceM: r.maxDistanceM,
    pinIds: [...r.applied.pinIds],
    createdIds: r.applied.created.map((p) => p.id),
    placed: r.applied.pinIds.length,
    marks: { ...r.marks },
    prevOffsets: { ...r.applied.prevOffsets },
    prevAutoLabelOffsets: { ...r.applied.prevAutoLabelOffsets },
    shownIds: [],
  };
  if (r.searchNote) record.searchNote = r.searchNote;
  return record;
}

export interface RunChoice {
  pins: ChosenPin[];
  outcome: RunOutcome;
  line: string;
  rule: boolean;
}

/**
 * The choice of a run once its candidates are projected (starred first, then
 * found): starred places out of reach and taken places go, and the rest go
 * through the pin choice asking for the pin count plus the pins already shown.
 */
export function chooseRunPins(
  candidates: readonly AutoPoiCandidate[],
  r: { taken: ReadonlySet<string>; removed: ReadonlySet<string>; pinCount: number; options: PinChoiceOptions },
): RunChoice {
  const { kept, excluded } = dropTaken(starredInReach(candidates), r.taken, r.removed);
  const options = { ...r.options, maxPins: r.pinCount + (r.options.reserved ?? []).length };
  const pins = selectAutoPoiPins(kept, options);
  const outcome: RunOutcome = { placed: pins.length, excluded, remaining: kept.length, leftOut: leftOutCounts(kept, options, pins) };
  return { pins, outcome, line: resultSentence(outcome), rule: ruleApplies(outcome) };
}
