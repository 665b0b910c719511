// The sample's landmark during its "calibrate" step: a pulsing dot on the
// photo, and a click near it (a tenth of the photo's width) that drops the
// anchor exactly there.
import { screenPointFromImage, type PhotoView } from "../preview";
import { hitsMarkedPoint, markedPixel } from "./geometry";

export function MarkedPointDot(props: { width: number; height: number; scale: number; view?: PhotoView }) {
  const { width, height, scale, view } = props;
  const m = markedPixel(width, height);
  const at = view ? screenPointFromImage(view, m) : { x: m.x * scale, y: m.y * scale };
  return (
    <div className="wt-marked" style={{ left: at.x, top: at.y }} data-testid="walkthrough-marked-point" aria-hidden="true">
      <span className="wt-marked-ring" />
      <span className="wt-marked-core" />
    </div>
  );
}

/** A press on the photo while armed: the anchor's pixel when it hits the marked point, else null (ignored). */
export function anchorFromPress(press: { x: number; y: number }, photo: { width: number; height: number }) {
  return hitsMarkedPoint(press, photo.width, photo.height) ? markedPixel(photo.width, photo.height) : null;
}
