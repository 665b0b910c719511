// The update banner's flow: the updater's offer, its install with progress
// and restart, and the version file as the fallback when the updater cannot
// be asked or its install fails.
import { isNewerVersion } from "./version";

export interface OfferedUpdate {
  version: string;
  downloadAndInstall(onEvent: (e: UpdateDownloadEvent) => void): Promise<void>;
}

export type UpdateDownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface UpdateState {
  pendingUpdate: OfferedUpdate | null;
  manualUpdateVersion: string | null;
  installing: boolean;
  installProgress: { downloaded: number; total: number } | null;
}

export const initialUpdateState: UpdateState = {
  pendingUpdate: null,
  manualUpdateVersion: null,
  installing: false,
  installProgress: null,
};

export interface UpdatePorts {
  check(): Promise<OfferedUpdate | null>;
  /** The version file's text; rejects on any failure. */
  fetchVersionFile(): Promise<{ ok: boolean; json(): Promise<unknown> }>;
  relaunch(): Promise<void>;
  appVersion(): string;
  warn(...args: unknown[]): void;
}

type Get = () => UpdateState;
type Set = (patch: Partial<UpdateState>) => void;

export async function checkForUpdate(ports: UpdatePorts, set: Set): Promise<void> {
  try {
    const u = await ports.check();
    if (u) set({ pendingUpdate: u });
    return;
  } catch (e) {
    ports.warn("Update check failed; reading the version file instead:", e);
  }
  try {
    const r = await ports.fetchVersionFile();
    if (!r.ok) return;
    const body = await r.json();
    const v = typeof body === "object" && body !== null ? (body as { version?: unknown }).version : undefined;
    const version = typeof v === "string" ? v.trim() : "";
    if (version !== "" && isNewerVersion(version, ports.appVersion())) set({ manualUpdateVersion: version });
  } catch {
    // the fallback fails silently
  }
}

export async function installUpdate(ports: UpdatePorts, get: Get, set: Set): Promise<void> {
  const { pendingUpdate: update, installing } = get();
  if (!update || installing) return;
  set({ installing: true });
  try {
    await update.downloadAndInstall((e) => {
      const p = get().installProgress ?? { downloaded: 0, total: 0 };
      if (e.event === "Started") set({ installProgress: { downloaded: 0, total: e.data.contentLength ?? 0 } });
      else if (e.event === "Progress") set({ installProgress: { ...p, downloaded: p.downloaded + e.data.chunkLength } });
      else set({ installProgress: { ...p, downloaded: p.total } });
    });
    await ports.relaunch();
  } catch (e) {
    ports.warn("Auto-update failed; offering manual download:", e);
    set({ installing: false, installProgress: null, pendingUpdate: null, manualUpdateVersion: update.version });
  }
}

/** The installing banner's text. */
export function installingText(version: string, progress: UpdateState["installProgress"]): string {
  let s = `Installing Velmorant v${version}… `;
  if (progress && progress.total > 0) s += `${Math.round((progress.downloaded / progress.total) * 100)}%`;
  return s;
}
