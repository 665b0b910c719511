// Reopening the last folder at start: skipped on a first start, with the
// setting off or nothing stored; a partial folder and one whose reopening
// never finished are refused; otherwise `folder_check` decides, raced against
// 5 s so that a hung volume cannot hold the start screen.
import { readLastFolder, settingsReader } from "../../domain/settings";
import type { FolderPorts } from "./ports";

export const FOLDER_CHECK_LIMIT_MS = 5000;

export type ReopenRefusal = "missing" | "denied" | "unreadable" | "timeout" | "partial" | "unfinished";

export function reopenMessage(why: ReopenRefusal, path: string): string {
  switch (why) {
    case "missing":
      return `The last folder was not reopened: ${path} was not found.`;
    case "denied":
      return `The last folder was not reopened: the system did not let Velmorant read ${path}.`;
    case "unreadable":
      return `The last folder was not reopened: ${path} could not be read.`;
    case "timeout":
      return `The last folder was not reopened: ${path} did not answer within 5 seconds.`;
    case "partial":
      return `The last folder was not reopened: only some of the photos in ${path} were open.`;
    case "unfinished":
      return `The last folder was not reopened: ${path} did not finish opening last time.`;
  }
}

export type ReopenDecision =
  | { kind: "skip" }
  | { kind: "refuse"; why: ReopenRefusal; path: string }
  | { kind: "check"; path: string };

/** Steps 1 and 2: whether to try at all. */
export function reopenDecision(ports: Pick<FolderPorts, "storage">): ReopenDecision {
  const settings = settingsReader(ports.storage);
  if (!settings.walkthroughDone() || !settings.reopenLastFolder()) return { kind: "skip" };
  const last = readLastFolder(ports.storage);
  if (!last) return { kind: "skip" };
  if (last.partial) return { kind: "refuse", why: "partial", path: last.path };
  if (last.unfinished) return { kind: "refuse", why: "unfinished", path: last.path };
  return { kind: "check", path: last.path };
}

/** `folder_check` against the clock: its word, "unreadable" when it throws, "timeout" after 5 s. */
export async function checkWithLimit(ports: FolderPorts, path: string): Promise<string> {
  let handle: unknown = null;
  const limit = new Promise<string>((done) => {
    handle = ports.setTimeout(() => done("timeout"), FOLDER_CHECK_LIMIT_MS);
  });
  const check = ports.commands.folderCheck(path).then(
    (v) => (["ok", "missing", "denied", "unreadable"].includes(v as unknown as string) ? (v as unknown as string) : "unreadable"),
    (e: unknown) => {
      ports.log(`[Import] folder check failed for ${path}:`, e);
      return "unreadable";
    },
  );
  try {
    return await Promise.race([check, limit]);
  } finally {
    ports.clearTimeout(handle);
  }
}
