// What a drop on the window opens: only the first dropped path counts; a
// folder opens itself, anything else (a file, or a path that is gone) opens
// the folder that holds it.

export interface DropTarget {
  folder: string;
  kind: "folder" | "image's folder";
}

/** The text up to the last "/" or "\" ("" for a bare name). */
export function parentFolder(path: string): string {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return i < 0 ? "" : path.slice(0, i);
}

export async function resolveDrop(
  paths: readonly string[],
  isDir: (path: string) => Promise<boolean>,
): Promise<DropTarget | null> {
  const first = paths[0];
  if (first === undefined) return null;
  const dir = await isDir(first).catch(() => false);
  return dir ? { folder: first, kind: "folder" } : { folder: parentFolder(first), kind: "image's folder" };
}

export function dropLogLine(t: DropTarget): string {
  return `[DnD] loading ${t.kind}: ${t.folder}`;
}
