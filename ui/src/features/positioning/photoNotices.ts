// The positioning part of a photo's notices, in the order they show once its
// metadata has been read: the GPS banners ("Missing Image Metadata" first when
// nothing else explains a missing position), the positioning check, its
// warnings, then the placement warnings.
import type { ExifData } from "../../domain/exif";
import { gpsBanners } from "./gps";
import { positioningNotices, type PositioningResult } from "./check";
import { placementWarnings, type PlacementInput } from "./placement";
import type { PhotoNotice } from "./notices";

export function positioningPhotoNotices(
  exif: ExifData,
  check: PositioningResult,
  placement: PlacementInput,
  byHand = true,
): PhotoNotice[] {
  return [...gpsBanners(exif), ...positioningNotices(check, placement.exifFirst, byHand), ...placementWarnings(placement)];
}
