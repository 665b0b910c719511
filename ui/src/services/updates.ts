// The update check five seconds after the main view mounts, and the install
// started from the banner.
import { checkUpdate, relaunch } from "../shell";
import { checkForUpdate, installUpdate, type UpdatePorts, type UpdateState } from "../domain/updates";
import { useAppInfo, useUpdates } from "../state/stores";

export const UPDATE_CHECK_DELAY_MS = 5000;

export function updatePorts(site: string): UpdatePorts {
  return {
    check: checkUpdate,
    fetchVersionFile: () => fetch(`${site}/version.json`, { cache: "no-store" }),
    relaunch,
    appVersion: () => useAppInfo.getState().version ?? "unknown",
    warn: (...a) => console.warn(...a),
  };
}

const set = (patch: Partial<UpdateState>) => useUpdates.setState(patch);

export function scheduleUpdateCheck(ports: UpdatePorts): () => void {
  const t = setTimeout(() => void checkForUpdate(ports, set), UPDATE_CHECK_DELAY_MS);
  return () => clearTimeout(t);
}

export function startInstall(ports: UpdatePorts): Promise<void> {
  return installUpdate(ports, useUpdates.getState, set);
}
