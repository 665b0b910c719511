// What the "POIs in image" tab shows of each place on a photo: the filter
// chips with their counts, the order of the cards and each card's tags.
import { formatDistance, roundHalfAway, type Units } from "../../domain/formats";
import type { PhotoEditState, ProjectedPoi } from "../../domain/photoEdit";
import { hasOffsets, inReach, isAdjusted, placeKey, type ProjectPlace, type SearchRadius } from "./records";

export type Chip = "all" | "on-frame" | "off-frame" | "adjusted";
export const CHIPS: readonly { id: Chip; label: string }[] = [
  { id: "all", label: "All" },
  { id: "on-frame", label: "On-frame" },
  { id: "off-frame", label: "Off-frame" },
  { id: "adjusted", label: "Adjusted" },
];

export interface PlaceCard {
  place: ProjectPlace;
  /** Its projection when it lands in the picture. */
  projected: ProjectedPoi | undefined;
  enabled: boolean;
  inReach: boolean;
  starred: boolean;
  adjusted: boolean;
  hasOffsets: boolean;
}

export function placeCards(
  places: readonly ProjectPlace[],
  state: PhotoEditState | undefined,
  starredKeys: ReadonlySet<string>,
  searchRadius: SearchRadius,
): PlaceCard[] {
  const enabled = new Set(state?.enabledPoiIds ?? []);
  const projections = new Map((state?.projectedPois ?? []).filter((p) => p.visible).map((p) => [p.id, p]));
  return places.map((place) => {
    const projected = projections.get(place.id);
    return {
      place,
      projected,
      enabled: enabled.has(place.id),
      inReach: inReach(projected, place.categoryId, searchRadius),
      starred: starredKeys.has(placeKey(place)),
      adjusted: isAdjusted(state, place.id),
      hasOffsets: hasOffsets(state, place.id),
    };
  });
}

const inChip: Record<Chip, (c: PlaceCard) => boolean> = {
  all: () => true,
  "on-frame": (c) => c.inReach,
  "off-frame": (c) => !c.inReach,
  adjusted: (c) => c.adjusted,
};

export function chipCounts(cards: readonly PlaceCard[]): Record<Chip, number> {
  const out = { all: 0, "on-frame": 0, "off-frame": 0, adjusted: 0 };
  for (const c of cards) for (const { id } of CHIPS) if (inChip[id](c)) out[id]++;
  return out;
}

const group = (c: PlaceCard) => (c.inReach ? (c.enabled ? 0 : 1) : 2);

/** The chip's cards: in reach and shown, in reach and hidden, the rest; starred first in each; else list order. */
export function orderedCards(cards: readonly PlaceCard[], chip: Chip): PlaceCard[] {
  return cards
    .map((c, i) => ({ c, i }))
    .filter(({ c }) => inChip[chip](c))
    .sort((a, b) => group(a.c) - group(b.c) || Number(b.c.starred) - Number(a.c.starred) || a.i - b.i)
    .map(({ c }) => c);
}

export type CardTag =
  | { kind: "not-in-frame"; text: string }
  | { kind: "too-far"; text: string }
  | { kind: "adjusted"; text: string }
  | { kind: "visible"; text: string }
  | { kind: "disabled"; text: string };

export function cardTags(
  c: PlaceCard,
  o: { hasPose: boolean; units: Units; distanceText: string | null },
): CardTag[] {
  const tags: CardTag[] = [];
  if (!c.projected && o.hasPose) tags.push({ kind: "not-in-frame", text: "Not in frame" });
  if (c.projected && !c.inReach) tags.push({ kind: "too-far", text: `Too far: ${formatDistance(c.projected.distance, o.units)}` });
  if (c.adjusted) tags.push({ kind: "adjusted", text: "Adjusted" });
  if (c.projected && c.inReach) {
    const bearing = `${roundHalfAway(c.projected.bearing)}°`;
    if (c.enabled)
      tags.push({ kind: "visible", text: o.distanceText === null ? `Visible • ${bearing}` : `Visible: ${o.distanceText} • ${bearing}` });
    else tags.push({ kind: "disabled", text: "Disabled in this image" });
  }
  return tags;
}
