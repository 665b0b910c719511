// Anchor placement over the photo: the banner while a click is awaited and
// the ring marking a clicked anchor until its address is picked. Both live in
// the canvas's overlay layer, so no export ever draws them.
import { Crosshair } from "lucide-react";
import { useAnchorMode } from "../../state/anchorMode";
import { useAnchorRing } from "../../state/anchorRing";
import { useModes } from "../../state/modes";
import { useProject } from "../../state/project";
import { screenPointFromImage, type PhotoView } from "../preview";
import { stillPendingAt } from "./calibration";
import "./positioning.css";

export const BANNER_KNOWN_POINT = "Click on a known point in the image";
export const BANNER_PROPERTY = "Click the property in the image";

export function AnchorOverlay(props: { path: string; scale: number; view?: PhotoView }) {
  const { path, scale, view } = props;
  const active = useAnchorMode((m) => m.active);
  const marking = useAnchorMode((m) => m.markingProperty);
  const flightData = useModes((m) => m.flightData);
  const ring = useAnchorRing((r) => r.ring);
  const state = useProject((p) => p.edits[path]);
  const ringShown = !!ring && ring.path === path && stillPendingAt(state, ring.x, ring.y);
  const at = ring ? (view ? screenPointFromImage(view, ring) : { x: ring.x * scale, y: ring.y * scale }) : null;
  return (
    <>
      {/* The photo takes the crosshair while a click is awaited; clicks go on to the canvas. */}
      {active && <div className="anchor-catcher" />}
      {ringShown && (
        <div
          className="anchor-ring"
          data-testid="anchor-ring"
          data-x={ring.x}
          data-y={ring.y}
          style={{ left: at!.x, top: at!.y }}
        >
          <span className="anchor-ring-pulse" />
          <span className="anchor-ring-dot" />
        </div>
      )}
      {active && (
        <div className="anchor-banner" role="status" data-testid="anchor-banner">
          <Crosshair size={15} />
          <span>{marking && flightData ? BANNER_PROPERTY : BANNER_KNOWN_POINT}</span>
        </div>
      )}
    </>
  );
}
