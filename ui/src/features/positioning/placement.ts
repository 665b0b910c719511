// Warnings about where the photographed address and the anchor lie compared
// with the drone: too far to be the place photographed, too close to calibrate
// well, or an address the place provider only synthesised.
import { haversineKm, type LatLon } from "../camera";
import { formatDistance, type Units } from "../../domain/formats";
import { isValidPosition } from "./gps";
import type { PhotoNotice } from "./notices";

export interface PlacedAddress extends LatLon {
  placeId?: string | null;
}

export interface PlacedAnchor extends LatLon {
  address?: string | null;
  placeId?: string | null;
}

export interface PlacementInput {
  /** Flight-data mode ("Pins from flight data"). */
  exifFirst: boolean;
  /** The drone's position, when known. */
  drone: LatLon | null;
  /** The photographed address (the photo's address origin). */
  address: PlacedAddress | null;
  anchor: PlacedAnchor | null;
  /** The anchor is the house pin placed from the photographed address. */
  anchorIsHouse: boolean;
  units: Units;
}

const FAR_KM = 1.5;
const CLOSE_KM = 0.12;

/** A place id the provider made up for an address it has no record of. */
export function isSyntheticPlaceId(placeId: string | null | undefined): boolean {
  return typeof placeId === "string" && placeId.length >= 50 && placeId.startsWith("E");
}

const SYNTHETIC_TITLE = "New Address — Pin May Be Approximate";
const SYNTHETIC_FLIGHT_DATA =
  "Google doesn't have an official record for this address yet, so its map position can be a few meters off and the house pin may sit beside the house. If it does, drag the pin onto the house.";
const SYNTHETIC_CALIBRATION =
  "Google doesn't have an official record for this address yet, so its map position can be a few meters off. If calibration looks shifted, try re-searching the address or a nearby landmark.";

export function placementWarnings(input: PlacementInput): PhotoNotice[] {
  const { exifFirst, drone, address, anchor, anchorIsHouse, units } = input;
  const out: PhotoNotice[] = [];
  const from = drone && isValidPosition(drone.lat, drone.lon) ? drone : null;
  const km = (p: LatLon) => (from ? haversineKm(from.lat, from.lon, p.lat, p.lon) : null);

  if (exifFirst && address) {
    const d = km(address);
    if (d !== null && d > FAR_KM)
      out.push({
        id: "address-too-far",
        severity: "warning",
        title: "Photographed Address Seems Far",
        message: `The photographed address is ${formatDistance(d * 1000, units)} from the drone's GPS location. Double-check the address (or give this photo its own), or open the original file from the drone if this photo was edited.`,
      });
  }

  const addressedAnchor = anchor && !anchorIsHouse && !!anchor.address ? anchor : null;
  if (addressedAnchor) {
    const d = km(addressedAnchor);
    if (d !== null && d > FAR_KM)
      out.push({
        id: "anchor-too-far",
        severity: "warning",
        title: "Anchor Point Seems Far",
        message: `The anchor point is ${formatDistance(d * 1000, units)} from the drone's GPS location. Double-check the provided address for best accuracy.`,
      });
    else if (d !== null && d < CLOSE_KM && !exifFirst)
      out.push({
        id: "anchor-too-close",
        severity: "warning",
        title: "Anchor Very Close to Drone",
        message: `The anchor is only ${Math.round(d * 1000)} m from the drone — close anchors amplify GPS error into large label offsets. For tighter labels, hit "Recalibrate" and pick a landmark farther away.`,
      });
  }

  const anchorSynthetic = !!anchor && !anchorIsHouse && isSyntheticPlaceId(anchor.placeId);
  if (exifFirst ? isSyntheticPlaceId(address?.placeId) || anchorSynthetic : anchorSynthetic)
    out.push({
      id: "synthetic-anchor",
      severity: "warning",
      title: SYNTHETIC_TITLE,
      message: exifFirst ? SYNTHETIC_FLIGHT_DATA : SYNTHETIC_CALIBRATION,
    });
  return out;
}
