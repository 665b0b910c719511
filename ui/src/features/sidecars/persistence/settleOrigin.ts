// The folder origin settled from the documents read: the most common one, and each photo's own where it differs.
import type { PhotoEditState, ShootOrigin } from "../../../domain/photoEdit";
import { sameOrigin } from "../../../domain/origin";

function originFromAnchor(s: PhotoEditState): ShootOrigin | null {
  const a = s.anchor;
  if (!a || a.fromAddress || !Number.isFinite(a.lat) || !Number.isFinite(a.lon)) return null;
  return { kind: "address", lat: a.lat, lon: a.lon, name: a.name, address: a.address, ...(a.placeId ? { placeId: a.placeId } : {}) };
}

/** Equal as the folder origin settles: address origins also by name and address. */
function sameForSettling(a: ShootOrigin, b: ShootOrigin): boolean {
  if (!sameOrigin(a, b)) return false;
  if (a.kind === "address" && b.kind === "address") return a.name === b.name && a.address === b.address;
  return true;
}

function withoutScope(o: ShootOrigin): ShootOrigin {
  const { scope: _scope, ...rest } = o;
  return rest as ShootOrigin;
}

/**
 * The folder origin from the documents read (the one counted most often, the
 * first on a tie) and each document's state with its origin settled against it.
 */
export function settleFolderOrigin(states: ReadonlyArray<readonly [string, PhotoEditState]>): {
  origin: ShootOrigin | null;
  states: Map<string, PhotoEditState>;
} {
  const counted: { origin: ShootOrigin; n: number }[] = [];
  for (const [, s] of states) {
    const o = s.origin ? (s.origin.scope === "photo" ? null : s.origin) : originFromAnchor(s);
    if (!o) continue;
    const hit = counted.find((c) => sameForSettling(c.origin, o));
    if (hit) hit.n++;
    else counted.push({ origin: withoutScope(o), n: 1 });
  }
  let best: { origin: ShootOrigin; n: number } | null = null;
  for (const c of counted) if (!best || c.n > best.n) best = c;
  const origin = best?.origin ?? null;
  const out = new Map<string, PhotoEditState>();
  for (const [path, s] of states) {
    let next = s;
    if (s.origin) {
      const keep = s.origin.scope === "photo" || !origin || !sameForSettling(s.origin, origin);
      next = keep ? { ...s, origin: withoutScope(s.origin) } : { ...s, origin: null };
    } else {
      const own = originFromAnchor(s);
      if (own && (!origin || !sameForSettling(own, origin))) next = { ...s, origin: own };
    }
    if (next.anchor?.fromAddress) next = { ...next, anchor: null };
    out.set(path, next);
  }
  return { origin, states: out };
}
