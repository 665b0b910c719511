// The grid over the shown photo: lines every 10 % across and down, while the
// Boundary tab is open and "Show grid" is on.
import { useProject } from "../../../state/project";
import type { OverlayProps } from "../../canvas";
import { screenPointFromImage } from "../../preview";
import { GRID_STEPS, useBoundaryGrid } from "./grid";

export function GridOverlay(props: OverlayProps) {
  const on = useBoundaryGrid((g) => g.on);
  const tab = useProject((p) => p.activeTab);
  if (!on || tab !== "boundary") return null;
  const { view } = props;
  const { width: pw, height: ph } = view.photo;
  const line = (a: { x: number; y: number }, b: { x: number; y: number }, key: string) => {
    const p = screenPointFromImage(view, a);
    const q = screenPointFromImage(view, b);
    return <line key={key} x1={p.x} y1={p.y} x2={q.x} y2={q.y} />;
  };
  return (
    <svg className="bd-grid" data-testid="boundary-grid" width={view.shown.width} height={view.shown.height}>
      {GRID_STEPS.map((f) => line({ x: f * pw, y: 0 }, { x: f * pw, y: ph }, `v${f}`))}
      {GRID_STEPS.map((f) => line({ x: 0, y: f * ph }, { x: pw, y: f * ph }, `h${f}`))}
    </svg>
  );
}
