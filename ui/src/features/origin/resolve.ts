// Asking the web API for the address in a folder's name, within 8 seconds.
import type { ApiClient } from "../../api/client";
import { resolveFolderAddress as postResolve, type ApiOutcome } from "../../api/places";
import { checkFolderAddressAnswer, type FolderAddressAnswer, type FolderAddressRequest } from "./request";

export type FolderAddressOutcome = FolderAddressAnswer | { ok: false; reason: "failed" };

export const RESOLVE_LIMIT_MS = 8000;

export interface Timer {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

/** How the call's outcome reads: the accepted answer, "offline" for a request the network refused, else "failed". */
export function folderAddressOutcome(o: ApiOutcome<unknown>): FolderAddressOutcome {
  if (o.ok) return checkFolderAddressAnswer(o.value) ?? { ok: false, reason: "failed" };
  if (o.network && !o.aborted) return { ok: false, reason: "offline" };
  return { ok: false, reason: "failed" };
}

/**
 * The folder's address under an overall limit of 8 seconds (token, request and
 * answer together); an answer that comes later is ignored.
 */
export function resolveFolderAddress(
  api: ApiClient,
  request: FolderAddressRequest,
  timer: Timer,
  post: (api: ApiClient, request: unknown) => Promise<ApiOutcome<unknown>> = postResolve,
): Promise<FolderAddressOutcome> {
  return new Promise((resolve) => {
    let settled = false;
    const settle = (o: FolderAddressOutcome) => {
      if (settled) return;
      settled = true;
      timer.clearTimeout(handle);
      resolve(o);
    };
    const handle = timer.setTimeout(() => settle({ ok: false, reason: "failed" }), RESOLVE_LIMIT_MS);
    post(api, request).then(
      (o) => settle(folderAddressOutcome(o)),
      // A call that throws before its request went out (no headers, say) is a failed one.
      () => settle({ ok: false, reason: "failed" }),
    );
  });
}
