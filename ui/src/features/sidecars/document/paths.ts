// Where AI edit results of a photo are found. Sidecars travel between users and
// machines, so a stored absolute path is trusted only where this application
// writes results itself (the photo folder's ".velmorant" folder and the cache
// folder); a result that moved with its photo is found again by its path
// relative to the photo's folder.
//
// On this platform only "/" separates path segments: a backslash is part of a
// file name, so it can at most leave a reference unresolved, never point to
// another file.
import type { EditedBase, EditVersionRef, UnresolvedEdits } from "../../../domain/photoEdit";
import { hasOwn, keysOf, recordOf } from "./json";

/** The separator of a path: "/" whenever it has one, else "\" (a path written elsewhere). */
function separatorOf(path: string): "/" | "\\" {
  return path.includes("/") || !path.includes("\\") ? "/" : "\\";
}

function badSegment(s: string): boolean {
  return s === "" || s === "." || s === "..";
}

/** The file name: what follows the last "/" or "\". */
export function baseName(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

/**
 * The portable form of a result path: the part after the photo's folder, when
 * the file lies inside it and no segment of that part is empty, "." or "..".
 */
export function relativeToPhotoFolder(photoPath: string, filePath: string): string | undefined {
  const sep = separatorOf(photoPath);
  const norm = (p: string) => (sep === "\\" ? p.replace(/\\/g, "/") : p);
  const photo = norm(photoPath);
  const file = norm(filePath);
  const cut = photo.lastIndexOf("/");
  if (cut < 0) return undefined;
  const folder = photo.slice(0, cut + 1);
  if (!file.startsWith(folder)) return undefined;
  const rest = file.slice(folder.length);
  if (sep === "/" && rest.includes("\\")) return undefined;
  if (rest.split("/").some(badSegment)) return undefined;
  return rest;
}

/**
 * A relative path joined to the photo's folder with the photo path's own
 * separator; undefined when a segment is empty, "." or "..", or holds "\" or ":".
 */
export function resolveAgainstPhotoFolder(photoPath: string, relPath: string): string | undefined {
  const sep = separatorOf(photoPath);
  const cut = photoPath.lastIndexOf(sep);
  if (cut < 0) return undefined;
  const segments = relPath.split("/");
  if (segments.some((s) => badSegment(s) || s.includes("\\") || s.includes(":"))) return undefined;
  return photoPath.slice(0, cut + 1) + segments.join(sep);
}

/** A reference fits a path when its file name is the path's, or when there is no path. */
export function refFits(relPath: string | undefined, path: string | undefined): boolean {
  if (path === undefined) return true;
  return relPath !== undefined && baseName(relPath) === baseName(path);
}

function inside(folder: string, path: string): boolean {
  const root = folder.replace(/\/+$/, "");
  if (!root.startsWith("/") || !path.startsWith(root + "/")) return false;
  return !path.slice(root.length + 1).split("/").some(badSegment);
}

/**
 * Whether a stored absolute path may be used: it lies in the photo folder's
 * ".velmorant" folder or in the application's cache folder.
 */
export function isTrustedResultPath(photoPath: string, path: string, cacheDir: string | null | undefined): boolean {
  const cut = photoPath.lastIndexOf("/");
  if (cut >= 0 && inside(`${photoPath.slice(0, cut)}/.velmorant`, path)) return true;
  return !!cacheDir && inside(cacheDir, path);
}

export interface ResolvePorts {
  photoPath: string;
  /** The application's cache folder, or null while it is not known. */
  cacheDir: string | null;
  /** The native `path_exists`; a failure counts as absent. */
  pathExists: (path: string) => Promise<boolean>;
}

async function exists(ports: ResolvePorts, path: string): Promise<boolean> {
  try {
    return (await ports.pathExists(path)) === true;
  } catch {
    return false;
  }
}

/**
 * One result: the stored path when it is trusted and exists; else the fitting
 * reference resolved against the photo when that differs and exists; else none.
 */
export async function resolveEditResult(
  ports: ResolvePorts,
  stored: string | undefined,
  relPath: string | undefined,
): Promise<string | undefined> {
  // An empty stored path (how a missing one is written) is no path.
  if (stored === "") stored = undefined;
  if (stored !== undefined && isTrustedResultPath(ports.photoPath, stored, ports.cacheDir) && (await exists(ports, stored)))
    return stored;
  if (relPath !== undefined && refFits(relPath, stored)) {
    const p = resolveAgainstPhotoFolder(ports.photoPath, relPath);
    if (p !== undefined && p !== stored && (await exists(ports, p))) return p;
  }
  return undefined;
}

export interface ResolvedEdits {
  editedBase?: EditedBase;
  editVersions?: Record<string, string>;
  unresolved?: UnresolvedEdits;
}

/**
 * Resolves the edited base and every action of the versions and references.
 * What stays unresolved is kept to be written back, except for actions that
 * resolved. An edited base that is not found while its action's version is
 * takes that version's path, rather than being lost.
 */
export async function resolveEdits(
  ports: ResolvePorts,
  editedBase: EditedBase | undefined,
  versions: Record<string, string> | undefined,
  refs: Record<string, EditVersionRef> | undefined,
): Promise<ResolvedEdits> {
  const resolved: [string, string][] = [];
  const lostVersions: [string, string][] = [];
  const lostRefs: [string, EditVersionRef][] = [];
  const actions = [...new Set([...(versions ? keysOf(versions) : []), ...(refs ? keysOf(refs) : [])])];
  for (const action of actions) {
    const stored = versions && hasOwn(versions, action) ? versions[action] : undefined;
    const ref = refs && hasOwn(refs, action) ? refs[action] : undefined;
    const relPath = typeof ref?.relPath === "string" ? ref.relPath : undefined;
    const path = await resolveEditResult(ports, stored, relPath);
    if (path !== undefined) resolved.push([action, path]);
    else {
      if (stored !== undefined) lostVersions.push([action, stored]);
      if (ref && refFits(relPath, stored || undefined)) lostRefs.push([action, ref]);
    }
  }
  const out: ResolvedEdits = {};
  const unresolved: UnresolvedEdits = {};
  if (editedBase) {
    const relPath = typeof editedBase.relPath === "string" ? editedBase.relPath : undefined;
    const path = await resolveEditResult(ports, editedBase.cachePath, relPath);
    const version = resolved.find(([a]) => a === editedBase.action)?.[1];
    if (path !== undefined) {
      out.editedBase = { ...editedBase, cachePath: path };
      if (version === undefined) resolved.push([editedBase.action, path]);
    } else if (version !== undefined) out.editedBase = { ...editedBase, cachePath: version };
    else unresolved.editedBase = editedBase;
  }
  if (resolved.length > 0) out.editVersions = recordOf(resolved) as Record<string, string>;
  if (lostVersions.length > 0) unresolved.editVersions = recordOf(lostVersions) as Record<string, string>;
  if (lostRefs.length > 0) unresolved.editVersionRefs = recordOf(lostRefs) as Record<string, EditVersionRef>;
  if (Object.keys(unresolved).length > 0) out.unresolved = unresolved;
  return out;
}
