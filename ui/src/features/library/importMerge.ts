// How a bundle's settings join what this computer has: nothing stored is
// removed, starred places and export presets are added when new, profiles
// are added, passed over when they are the same look under the same name,
// and held as conflicts when the same name means a different look.
import { MAX_PROFILES, profileFingerprint, type Profile } from "../profiles";
import type { Favorite } from "../../state/favorites";
import type { StoredExportPreset } from "./libraryJson";

export type ConflictChoice = "original" | "update" | "both";

export interface ProfileConflict {
  incoming: Profile;
  /** The id of the stored profile of the same name. */
  storedId: string;
  choice: ConflictChoice;
}

/** A new profile id for an import: "custom-", the time, "-" and 3 base-36 characters. */
export function importedProfileId(nowMs: number, random: () => number): string {
  let tail = "";
  for (let i = 0; i < 3; i++) tail += Math.floor(random() * 36).toString(36).slice(0, 1);
  return `custom-${nowMs}-${tail}`;
}

export function mergeFavorites(stored: readonly Favorite[], incoming: readonly Favorite[]): Favorite[] {
  const keys = new Set(stored.map((f) => f.key));
  const out = [...stored];
  for (const f of incoming)
    if (!keys.has(f.key)) {
      keys.add(f.key);
      out.push(f);
    }
  return out;
}

export function mergeExportPresets(
  stored: readonly StoredExportPreset[],
  incoming: readonly StoredExportPreset[],
): StoredExportPreset[] {
  const ids = new Set(stored.map((p) => p.id));
  const out = [...stored];
  for (const p of incoming)
    if (!ids.has(p.id)) {
      ids.add(p.id);
      out.push(p);
    }
  return out;
}

export function mergeProfiles(
  stored: readonly Profile[],
  incoming: readonly Profile[],
  newId: () => string,
): { profiles: Profile[]; conflicts: ProfileConflict[] } {
  const out = [...stored];
  const conflicts: ProfileConflict[] = [];
  const ids = new Set(stored.map((p) => p.id));
  for (const p of incoming) {
    const same = stored.find((s) => s.name === p.name);
    if (same) {
      if (profileFingerprint(same) !== profileFingerprint(p)) conflicts.push({ incoming: p, storedId: same.id, choice: "update" });
      continue;
    }
    let id = p.id;
    while (ids.has(id)) id = newId();
    ids.add(id);
    out.push(id === p.id ? p : { ...p, id });
  }
  return { profiles: out.slice(0, MAX_PROFILES), conflicts };
}

/** The name itself when free, else "{name} (2)", "{name} (3)", … */
export function freeProfileName(name: string, profiles: readonly Profile[]): string {
  const taken = new Set(profiles.map((p) => p.name));
  if (!taken.has(name)) return name;
  for (let n = 2; ; n++) if (!taken.has(`${name} (${n})`)) return `${name} (${n})`;
}

export function resolveConflicts(
  stored: readonly Profile[],
  conflicts: readonly ProfileConflict[],
  newId: () => string,
): Profile[] {
  let out = [...stored];
  for (const c of conflicts) {
    if (c.choice === "update") {
      out = out.map((p) => (p.id === c.storedId ? { ...c.incoming, id: c.storedId } : p));
    } else if (c.choice === "both") {
      const ids = new Set(out.map((p) => p.id));
      let id = newId();
      while (ids.has(id)) id = newId();
      out.push({ ...c.incoming, id, name: freeProfileName(c.incoming.name, out) });
    }
  }
  return out.slice(0, MAX_PROFILES);
}
