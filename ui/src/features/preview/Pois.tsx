// The places: each one's legs, dot and label, with the dot and label drags.
import { formatLabelDistance } from "../../domain/formats";
import type { PhotoEditState, ProjectedPoi } from "../../domain/photoEdit";
import { useFolderOrigin } from "../../state/folderOrigin";
import type { ProjectPlace } from "../../state/project";
import { useTravelTimes } from "../../state/travelTimes";
import type { Ctx } from "./overlayContext";
import { layoutPoi } from "./poiLayout";
import { drawnPois, poiLabelName } from "./scene";
import { previewPorts } from "./session";
import type { Handlers } from "./useDrags";

/** A label's distance text: the installed one (travel data, distance origin), else the projection's distance. */
export function labelDistanceOf(path: string, poi: ProjectedPoi): string | null {
  const ports = previewPorts();
  if (ports.distanceText) return ports.distanceText(path, poi);
  const { units, metricKm } = ports.units();
  return formatLabelDistance(poi.distance, units, metricKm);
}

export function Pois(props: { path: string; state: PhotoEditState; ctx: Ctx; places: readonly ProjectPlace[]; handlers: Handlers }) {
  const { state, ctx, handlers } = props;
  // The distance texts follow the travel times and the folder's origin.
  useTravelTimes((t) => t.data);
  useFolderOrigin((o) => o.origin);
  const { pois } = drawnPois(state);
  if (pois.length === 0) return null;
  const byId = new Map(props.places.map((p) => [p.id, p]));
  const showDistance = ctx.style.showDistance !== false;
  const drawn = pois.map((d) => {
    const place = byId.get(d.poi.id);
    return layoutPoi(d, ctx, poiLabelName(d.poi, place, ctx.engine), showDistance ? labelDistanceOf(props.path, d.poi) : null, place?.categoryId);
  });
  return (
    <>
      {drawn.map((p) => p.legs)}
      {drawn.map((p) => (
        <div
          key={`dot-${p.id}`}
          className={ctx.style.showBaseDots !== false ? "pv-dot pv-poi-dot" : "pv-dot pv-poi-dot pv-dot-off"}
          data-testid="poi-dot"
          data-id={p.id}
          style={p.dotStyle}
          {...handlers("dot", p.id, p.d.base, { x: p.d.poi.x, y: p.d.poi.y })}
        />
      ))}
      {drawn.map((p) => (
        <div key={`label-${p.id}`} className="pv-poi" data-testid="poi-label" data-id={p.id} data-kind={p.kind} {...handlers("label", p.id, p.d.offset)}>
          {p.label}
        </div>
      ))}
    </>
  );
}
