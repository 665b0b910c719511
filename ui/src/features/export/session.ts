// The run's export ports, handed in once by the composition root; the dialog
// and the actions reach the run through it.
import type { KeyValueStorage } from "../../domain/settings";
import { createPresetList } from "./presets";
import { runExport, type RunPorts } from "./run";
import { installPresetList } from "./store";

export interface ExportSessionPorts extends RunPorts {
  pickExportFolder(): Promise<string | null>;
  confirm(text: string, options: { title: string; okLabel: string; cancelLabel: string }): Promise<boolean>;
  storage: KeyValueStorage | null;
}

let session: ExportSessionPorts | null = null;

export function installExport(ports: ExportSessionPorts): () => void {
  session = ports;
  installPresetList(createPresetList(ports.storage, (text) => ports.toast({ text, tone: "warning", sticky: true })));
  return () => {
    if (session === ports) session = null;
  };
}

export function exportPorts(): ExportSessionPorts {
  if (!session) throw new Error("export used before it was installed");
  return session;
}

/** Starts a run with the dialog's settings; `filter` narrows the photos of the scope. */
export function startExport(filter?: (path: string) => boolean): Promise<void> {
  return runExport(exportPorts(), filter);
}
