// The dimmed page with a hole around the step's target. It takes no pointer
// events: the user works in the real window through and around it.
import { HOLE_RADIUS, clipToWindow, holeOf, type Box } from "./geometry";

export function Spotlight(props: { target: Box | null; win?: { width: number; height: number } }) {
  const box = props.target ? holeOf(props.target) : null;
  const target = box && props.win ? clipToWindow(box, props.win) : box;
  // Far beyond any window: the layer itself is as large as the window.
  const outer = "M-10 -10H100000V100000H-10Z";
  let hole = "";
  if (target) {
    const { left: x, top: y, width: hw, height: hh } = target;
    const r = Math.min(HOLE_RADIUS, hw / 2, hh / 2);
    hole =
      `M${x + r} ${y}H${x + hw - r}A${r} ${r} 0 0 1 ${x + hw} ${y + r}V${y + hh - r}` +
      `A${r} ${r} 0 0 1 ${x + hw - r} ${y + hh}H${x + r}A${r} ${r} 0 0 1 ${x} ${y + hh - r}` +
      `V${y + r}A${r} ${r} 0 0 1 ${x + r} ${y}Z`;
  }
  return (
    <svg className="wt-dim" aria-hidden="true" data-testid="walkthrough-dim">
      <path d={outer + hole} fillRule="evenodd" />
      {target && <path className="wt-hole" d={hole} data-testid="walkthrough-hole" />}
    </svg>
  );
}
