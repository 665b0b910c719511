// Each folder's background tasks run one after the other; an opening waits for those of the same folder.
import type { EngineContext } from "./context";

export function createFolderQueues(ctx: EngineContext) {
  const { ports, store, folderQueues } = ctx;

  function enqueueForFolder(folder: string, task: () => Promise<void>): Promise<void> {
    const tail = (folderQueues.get(folder) ?? Promise.resolve()).then(task).catch((e: unknown) => {
      ports.log("[Sidecar] A background task failed:", e);
    });
    folderQueues.set(folder, tail);
    void tail.then(() => {
      if (folderQueues.get(folder) === tail) folderQueues.delete(folder);
    });
    return tail;
  }

  async function waitForFolderQueues(folder: string): Promise<void> {
    const real = await store.realPath(folder).catch(() => folder);
    // Tasks queued meanwhile are waited for as well.
    for (;;) {
      const same: Promise<void>[] = [];
      for (const [f, tail] of [...folderQueues]) {
        if (f === folder || (await store.realPath(f).catch(() => f)) === real) same.push(tail);
      }
      if (same.length === 0) return;
      await Promise.all(same);
    }
  }

  return { enqueueForFolder, waitForFolderQueues };
}

export type FolderQueues = ReturnType<typeof createFolderQueues>;
