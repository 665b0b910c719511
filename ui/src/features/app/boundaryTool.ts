// Wires the boundary tool into the frame: the shell's confirmation box, the
// folder's next-boundary style through the sidecar persistence, the device
// settings (the grid) and the key registry.
import { actions } from "../../actions/registry";
import { confirm as shellConfirm } from "../../shell";
import { installBoundaryTool } from "../canvas-tools";
import { isUnread, type BoundaryStyle } from "../sidecars";
import type { AppContext } from "./bootstrap";
import { sidecarPersistence } from "./sidecars";

export function startBoundaryTool(ctx: AppContext): () => void {
  return installBoundaryTool({
    storage: ctx.storage,
    registry: actions,
    ports: {
      now: () => Date.now(),
      confirm: (text, o) => shellConfirm(text, { ...o, kind: "warning" }),
      folderNextStyle: () => {
        const next = sidecarPersistence()?.folderValues().nextBoundary;
        if (!next?.known || !next.value || isUnread(next.value, "stroke")) return null;
        return next.value;
      },
      setFolderNextStyle: (style) => {
        const e = sidecarPersistence();
        if (!e) return;
        const value: BoundaryStyle = { stroke: { ...style.stroke }, fill: { ...style.fill }, outside: { ...style.outside } };
        e.setFolderSettings({ nextBoundaryStyle: value }).catch((err: unknown) =>
          console.warn("[Boundary] The folder's next-boundary style was not written:", err),
        );
      },
      log: (...a) => console.warn(...a),
    },
  });
}
