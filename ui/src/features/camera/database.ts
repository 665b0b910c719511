// The cameras the interface knows, searched in this order. Stored calibrations
// were made with this order, so an earlier row keeps winning a shared match
// string (a "MavicAir3" model text finds the Air 3 wide camera through "Air3").

export interface CameraRow {
  id: string;
  description: string;
  /** Searched for, in order, in the camera model text (case-insensitively). */
  match: readonly string[];
  /** Millimetres. */
  sensorWidth: number;
  sensorHeight: number;
  /** Millimetres; used when the photo's metadata has no focal length. */
  defaultFocalLength: number;
}

export interface MatchedCamera extends CameraRow {
  /** The match string that found the row. */
  matchedKey: string;
}

const row = (
  id: string,
  description: string,
  match: string,
  sensorWidth: number,
  sensorHeight: number,
  defaultFocalLength: number,
): CameraRow => ({ id, description, match: match.split("; "), sensorWidth, sensorHeight, defaultFocalLength });

export const CAMERA_DATABASE: readonly CameraRow[] = [
  row("DJI_Mavic4Pro_L3D100c", "DJI Mavic 4 Pro - Hasselblad L3D-100c (Wide, 28mm)", "L3D-100c; Mavic4; 28mm f/2-11; Hasselblad L3D-100c", 18.52, 12.35, 14.4),
  row("DJI_Mavic4Pro_Tele3x", 'DJI Mavic 4 Pro - Tele 3x (1/1.3" sensor, 70mm equiv)', "FC9284; 70mm f/2.8", 9.6, 7.2, 19.4),
  row("DJI_Mavic4Pro_Tele7x", 'DJI Mavic 4 Pro - Tele 7x (1/2" sensor, 168mm equiv)', "FC9287; 168mm f/2.8", 8.55, 6.41, 40),
  row("DJI_Mavic3Pro_L2D20c", 'DJI Mavic 3 Pro - Hasselblad L2D-20c (4/3" sensor)', "L2D-20c; Hasselblad L2D-20c Mavic3Pro; DJIMavic3Pro; Mavic 3 Pro", 17.3, 13, 12.3),
  row("DJI_Mavic3Pro_Tele3x", 'DJI Mavic 3 Pro - Tele 3x (1/1.3" sensor, 70mm equiv)', "FC4382; 70mm f/2.8; 70.0 mm f/2.8", 9.6, 7.2, 19.4),
  row("DJI_Mavic3Pro_Tele7x", 'DJI Mavic 3 Pro - Tele 7x (1/2" sensor, 166mm equiv)', "FC4383; 166mm", 6.4, 4.8, 31),
  row("DJI_Mavic3_Classic", 'DJI Mavic 3 Classic - Hasselblad (4/3" sensor)', "Mavic 3 Classic; L2D-20c Classic", 17.3, 13, 12.3),
  row("DJI_Matrice4E", 'DJI Matrice 4E (4/3" sensor)', "M4E; DJI M4E; Matrice 4E; DJI Matrice 4E", 17.3, 13, 12.3),
  row("DJI_Mavic3M", 'DJI Mavic 3 Multispectral (4/3" sensor)', "M3M; DJI M3M; Mavic 3 Multispectral; Mavic 3M", 17.3, 13, 12.3),
  row("DJI_Mavic2Pro_L1D20c", 'DJI Mavic 2 Pro - Hasselblad L1D-20c (1" sensor)', "L1D-20c; Mavic 2 Pro; Hasselblad L1D-20c; FC2215", 13.2, 8.8, 10.26),
  row("DJI_Mavic2Zoom", 'DJI Mavic 2 Zoom (1/2.3" sensor)', "Mavic 2 Zoom; FC2204", 6.17, 4.55, 8.8),
  row("DJI_Air2S", 'DJI Air 2S (1" sensor)', "Air 2S; DJI Air 2S; FC3411", 13.2, 8.8, 8.4),
  row("DJI_Air3_Wide", 'DJI Air 3 - Wide (1/1.3" sensor, 24mm equiv)', "FC8282; DJI FC8282 Air3; Air3; 24mm f/1.7", 9.6, 7.2, 6.7),
  row("DJI_Air3_Tele", 'DJI Air 3 - Tele (1/1.3" sensor, 70mm equiv)', "FC8284; DJI FC8284 MavicAir3; MavicAir3", 9.6, 7.2, 19.4),
  row("DJI_MavicAir2", 'DJI Mavic Air 2 (1/2" sensor)', "Mavic Air 2; FC2415", 6.4, 4.8, 4.49),
  row("DJI_Flip", 'DJI Flip (1/1.3" sensor, 24mm equiv)', "FC8582; DJI Flip; FLIP; 6.7 mm f/1.7", 9.6, 7.2, 6.7),
  row("DJI_Mini3Pro", 'DJI Mini 3 Pro (1/1.3" sensor)', "Mini 3 Pro; DJI Mini 3 Pro; FC3582; 6.7 mm f/1.7; 6.72mm f/1.7", 9.6, 7.2, 6.7),
  row("DJI_Mini4Pro", 'DJI Mini 4 Pro (1/1.3" sensor)', "Mini 4 Pro; DJI Mini 4 Pro; Mini4 Pro; FC8482; FC4502; FC9113; 24mm F1.8", 9.6, 7.2, 6.7),
  row("DJI_Mini5Pro", 'DJI Mini 5 Pro (1" sensor, 24mm equiv)', "FC9313; DJI FC9313; Mini5Pro; Mini 5 Pro", 13.2, 8.8, 8.7),
  row("DJI_Mini2", 'DJI Mini 2 (1/2.3" sensor)', "Mini 2; DJI Mini 2; FC7303", 6.17, 4.55, 4.49),
  row("DJI_Phantom4Pro", 'DJI Phantom 4 Pro (1" sensor)', "Phantom 4 Pro; FC6310; FC6310S", 13.2, 8.8, 8.8),
  row("DJI_Phantom4", 'DJI Phantom 4 (1/2.3" sensor)', "Phantom 4; FC330", 6.17, 4.55, 3.61),
];

/** Used when no row matches; it has no id, so positioning refuses it. */
export const FALLBACK_CAMERA = {
  description: "Unknown Camera",
  sensorWidth: 9.6,
  sensorHeight: 7.2,
  defaultFocalLength: 6.72,
} as const;

/**
 * The first row (in table order) one of whose match strings (in their order)
 * occurs in any of the texts, compared trimmed and lower-cased.
 */
export function findCamera(texts: ReadonlyArray<string | null | undefined>): MatchedCamera | null {
  const hay = texts
    .filter((t): t is string => typeof t === "string")
    .map((t) => t.trim().toLowerCase())
    .filter((t) => t !== "");
  if (hay.length === 0) return null;
  for (const r of CAMERA_DATABASE) {
    for (const key of r.match) {
      const k = key.toLowerCase();
      if (hay.some((t) => t.includes(k))) return { ...r, matchedKey: key };
    }
  }
  return null;
}
