// Free texts are stored in `edit.texts` and, for readers that only know the
// older place, also in `edit.boundary.freeTexts`. A photo with free texts and
// no boundary therefore gets a carrier boundary without points.
import type { BlockMarker, FreeText } from "../../../domain/photoEdit";
import type { SidecarBoundary, SidecarEdit } from "./types";

export const CARRIER_ID = "free-texts";

/** The style parts a carrier boundary copies. */
export type BoundaryLook = Pick<BlockMarker, "stroke" | "fill" | "outside">;

/** The free texts of a stored edit: `texts` when not empty, else the boundary's copies. */
export function freeTextsOf(edit: Pick<SidecarEdit, "texts" | "boundary">): FreeText[] {
  if (edit.texts && edit.texts.length > 0) return edit.texts;
  return edit.boundary?.freeTexts ?? [];
}

/** The boundary as the edit state holds it: without the carried free texts. */
export function boundaryForState(boundary: SidecarBoundary | null | undefined): BlockMarker | null {
  if (!boundary) return null;
  if (!("freeTexts" in boundary)) return boundary;
  const { freeTexts: _carried, ...rest } = boundary;
  return rest;
}

/**
 * The boundary to store: a real one (with points) carries copies of the texts;
 * without one, free texts ride on the state's empty boundary or on a carrier
 * styled like the previous carrier (else the style for new boundaries).
 */
export function boundaryToStore(
  boundary: BlockMarker | null | undefined,
  texts: readonly FreeText[],
  previous: SidecarBoundary | null | undefined,
  newBoundaryLook: BoundaryLook,
): SidecarBoundary | null {
  const { freeTexts: _old, ...rest }: SidecarBoundary = boundary ?? ({} as SidecarBoundary);
  if (boundary && boundary.points.length > 0) {
    return texts.length > 0 ? { ...rest, freeTexts: [...texts] } : (rest as SidecarBoundary);
  }
  if (texts.length === 0) return null;
  if (boundary) return { ...rest, freeTexts: [...texts] } as SidecarBoundary;
  const look = previous && previous.points.length === 0 ? previous : newBoundaryLook;
  return {
    id: CARRIER_ID,
    points: [],
    closed: false,
    stroke: look.stroke,
    fill: look.fill,
    outside: look.outside,
    texts: [],
    freeTexts: [...texts],
  };
}
