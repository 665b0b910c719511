// Folder-level settings written by profile applications. A slow earlier
// application never overwrites what a later one already wrote: each key
// remembers the newest ticket that wrote it.
import type { ProfileBoundaryStyle, ProfileDistance } from "./checks";

export interface FolderDistance extends ProfileDistance {
  profileName: string;
}

export interface FolderPatch {
  profileDistance?: FolderDistance | null;
  nextBoundaryStyle?: ProfileBoundaryStyle;
}

export function createTicketedPatches() {
  const newest: Partial<Record<keyof FolderPatch, number>> = {};
  return {
    /** The part of ticket `t`'s patch no later ticket has written; remembers it as written. */
    take(t: number, patch: FolderPatch): FolderPatch {
      const out: FolderPatch = {};
      for (const k of ["profileDistance", "nextBoundaryStyle"] as const) {
        if (patch[k] === undefined || (newest[k] ?? 0) > t) continue;
        newest[k] = t;
        (out as Record<string, unknown>)[k] = patch[k];
      }
      return out;
    },
    /** A change made by hand counts as the newest. */
    touch(k: keyof FolderPatch, t: number) {
      newest[k] = Math.max(newest[k] ?? 0, t);
    },
  };
}

export type TravelMode = "drive" | "walk" | null;

/** The travel mode distance settings imply. */
export function travelModeOf(d: ProfileDistance | null | undefined): TravelMode {
  if (!d) return null;
  if (d.distanceDisplay === "driveTime") return "drive";
  if (d.distanceDisplay === "walkTime") return "walk";
  return d.distanceMeasure === "route" ? "drive" : null;
}
