// The two native events, subscribed while the main view is mounted.
import { listen } from "../shell";
import { exportProgressOf, nextExportProgress, type HiresItem } from "../domain/assets";
import { useExportProgress } from "../state/stores";

export function subscribeNativeEvents(onHires: (items: HiresItem[]) => void): () => void {
  const offs: Promise<() => void>[] = [
    listen("hires_ready", (e) => {
      const items = Array.isArray(e.payload?.items) ? e.payload.items : [];
      if (items.length > 0) onHires(items);
    }),
    listen("export_progress", (e) => useExportProgress.setState((s) => ({ progress: nextExportProgress(s.progress, exportProgressOf(e.payload)) }))),
  ];
  return () => {
    for (const off of offs) off.then((f) => f(), () => undefined);
  };
}
