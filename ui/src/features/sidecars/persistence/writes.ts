// Sending a document's text to the store: counted as the session's own write, refused above the size limit, tracked until answered.
import type { EngineContext } from "./context";

/** The most the native store keeps in one sidecar (UTF-8 bytes). */
export const MAX_SIDECAR_BYTES = 64 * 1024 * 1024;

/** A text the native store would refuse (or the writer could not produce). */
export class SidecarTooLargeError extends Error {}

function utf8Length(text: string): number {
  let n = text.length;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff) (n += 2), i++;
    else if (c >= 0x800) n += 2;
    else if (c >= 0x80) n += 1;
  }
  return n;
}

export function createWrites(ctx: EngineContext) {
  const { store, writesSent, inFlight, writeErrors, sidecarName } = ctx;

  const countWrite = (p: string) => writesSent.set(p, (writesSent.get(p) ?? 0) + 1);

  function saveText(p: string, text: string) {
    countWrite(p);
    // What the native store would refuse is not sent (it would answer the same).
    const write =
      text.length * 3 > MAX_SIDECAR_BYTES && utf8Length(text) > MAX_SIDECAR_BYTES
        ? Promise.reject(new SidecarTooLargeError(`${sidecarName(p)} would be larger than ${MAX_SIDECAR_BYTES} bytes`))
        : store.save(p, text);
    write.catch((e: unknown) => void writeErrors.add(e));
    const settled = write.then(
      () => void inFlight.delete(settled),
      () => void inFlight.delete(settled),
    );
    inFlight.add(settled);
    return write;
  }

  /** `delete_sidecar` counted as one of the session's own writes. */
  function deleteSidecar(p: string) {
    countWrite(p);
    return store.remove(p);
  }

  return { countWrite, saveText, deleteSidecar };
}

export type Writes = ReturnType<typeof createWrites>;
