// Starred places the shown photo looks at: projected 150 ms after the
// starred list, the photo or its pose change; the visible ones within their
// starred reach are in frame, the visible ones beyond it are cut.
import type { ProjectedPoi } from "../../domain/photoEdit";
import type { Favorite } from "../../state/favorites";
import { matchesPlace, starredReach, type ProjectPlace, type SearchRadius } from "./records";

export const STARRED_DELAY_MS = 150;
export const STARRED_FAILED_LOG = "[Favorites in-frame] projection failed:";

export interface StarredInFrame {
  /** In frame and not on the photo yet. */
  listed: Favorite[];
  /** Visible but beyond their starred reach. */
  cut: number;
}

export const NONE: StarredInFrame = { listed: [], cut: 0 };

export function starredInFrame(
  favorites: readonly Favorite[],
  projected: readonly ProjectedPoi[],
  onPhoto: readonly ProjectPlace[],
  searchRadius: SearchRadius,
): StarredInFrame {
  const byKey = new Map(projected.map((p) => [p.id, p]));
  const listed: Favorite[] = [];
  let cut = 0;
  for (const f of favorites) {
    const p = byKey.get(f.key);
    if (!p?.visible) continue;
    if (p.distance > starredReach(f.categoryId, searchRadius)) cut++;
    else if (!onPhoto.some((q) => matchesPlace(q, f))) listed.push(f);
  }
  return { listed, cut };
}

export interface StarredWatchPorts {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  /** The starred places projected into the photo (ids: their keys); throws when the projection fails. */
  project(path: string, favorites: readonly Favorite[]): Promise<ProjectedPoi[]>;
  log(line: string, e: unknown): void;
  publish(path: string | null, projected: readonly ProjectedPoi[]): void;
}

/** Projects the starred places into the shown photo once changes settle; only the newest answer lands. */
export function createStarredWatch(ports: StarredWatchPorts) {
  let timer: unknown = null;
  let seq = 0;
  return {
    changed(path: string | null, favorites: readonly Favorite[]) {
      if (timer !== null) ports.clearTimeout(timer);
      const mine = ++seq;
      timer = ports.setTimeout(() => {
        timer = null;
        if (path === null || favorites.length === 0) {
          ports.publish(path, []);
          return;
        }
        ports.project(path, favorites).then(
          (p) => mine === seq && ports.publish(path, p),
          (e) => {
            ports.log(STARRED_FAILED_LOG, e);
            if (mine === seq) ports.publish(path, []);
          },
        );
      }, STARRED_DELAY_MS);
    },
    dispose() {
      if (timer !== null) ports.clearTimeout(timer);
      seq++;
    },
  };
}
