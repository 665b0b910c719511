// Outlines the canvas draws: the anchor's pin and house (the file the export
// compiles in) and the category icons of icon labels.
import markerPaths from "../../../../packages/core/src/marker_paths.json";

export interface MarkerOutline {
  /** min x, min y, width, height */
  viewBox: readonly [number, number, number, number];
  d: string;
}

export const MARKER_OUTLINES: Readonly<{ pin: MarkerOutline; house: MarkerOutline }> = Object.freeze({
  pin: { viewBox: markerPaths.pin.viewBox as [number, number, number, number], d: markerPaths.pin.d },
  house: { viewBox: markerPaths.house.viewBox as [number, number, number, number], d: markerPaths.house.d },
});

/** Icons in a 24 × 24 view box, stroked 1.8 wide with round caps and joins, no fill. */
export const ICON_STROKE_WIDTH = 1.8;

export const CATEGORY_ICONS = Object.freeze({
  graduation: "M12 3L22 8L12 13L2 8Z M6 10L6 16Q12 20 18 16L18 10 M22 8L22 14",
  shoppingBag: "M6 2L3 6L3 20Q3 22 5 22L19 22Q21 22 21 20L21 6L18 2 M3 6L21 6 M16 10C16 12 14 14 12 14C10 14 8 12 8 10",
  trees: "M10 10L10 4L14 10L10 10 M10 21L10 16 M6 16L10 10L14 16 M14 10L14 4L18 10L14 10 M14 21L14 16 M10 16L14 10L18 16",
  coffee:
    "M10 2L10 4 M14 2L14 4 M16 8A1 1 0 0 1 17 9L17 17A4 4 0 0 1 13 21L7 21A4 4 0 0 1 3 17L3 9A1 1 0 0 1 4 8L18 8A4 4 0 1 1 18 16L17 16 M6 2L6 4",
  hospital: "M3 21L3 9L12 3L21 9L21 21 M9 21L9 14L15 14L15 21 M12 7L12 11 M10 9L14 9",
  bus: "M5 4L19 4Q21 4 21 6L21 15Q21 17 19 17L5 17Q3 17 3 15L3 6Q3 4 5 4 M3 10L21 10 M9 20A2 2 0 1 1 5 20A2 2 0 1 1 9 20 M19 20A2 2 0 1 1 15 20A2 2 0 1 1 19 20 M5 17L5 18 M19 17L19 18",
  route: "M12 2L12 22 M5 6L12 6 M12 12L19 12 M5 18L12 18",
  landmark: "M3 22L21 22 M5 22L5 14 M9 22L9 14 M15 22L15 14 M19 22L19 14 M2 14L22 14 M12 2L20 10L4 10Z",
  mappin: "M15 9A3 3 0 1 1 9 9A3 3 0 1 1 15 9 M12 22C12 22 20 15 20 9C20 4.5 16.4 2 12 2C7.6 2 4 4.5 4 9C4 15 12 22 12 22",
});

export type IconName = keyof typeof CATEGORY_ICONS;

const ICON_OF_CATEGORY: Readonly<Record<string, IconName>> = Object.freeze({
  schools: "graduation",
  shopping: "shoppingBag",
  parks: "trees",
  lifestyle: "coffee",
  hospitals: "hospital",
  transport: "bus",
  roads: "route",
  landmarks: "landmark",
});

/** The icon of a place's category; an unknown or missing category gets the map pin. */
export function categoryIcon(categoryId: string | null | undefined): { name: IconName; d: string } {
  const name = (categoryId && Object.hasOwn(ICON_OF_CATEGORY, categoryId) ? ICON_OF_CATEGORY[categoryId] : undefined) ?? "mappin";
  return { name, d: CATEGORY_ICONS[name] };
}
