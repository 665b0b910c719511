// Opening a dropped folder, or the folder of a dropped file.
import { onDragDrop } from "../shell";
import { dropLogLine, resolveDrop, type DropTarget } from "../domain/dragDrop";

export function installDropHandler(
  isDir: (path: string) => Promise<boolean>,
  open: (t: DropTarget) => void,
): () => void {
  const off = onDragDrop((e) => {
    void resolveDrop(e.paths, isDir).then((t) => {
      if (!t) return;
      console.log(dropLogLine(t));
      open(t);
    });
  }).catch((err: unknown) => {
    console.error("drag-drop listener failed:", err);
    return () => undefined;
  });
  return () => void off.then((f) => f());
}
