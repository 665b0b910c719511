// The boundary: the open outline with its points while it is drawn, and once closed its outside effects, fill, stroke and editable handles.
import { useId } from "react";
import { readColour } from "../../domain/styles";
import type { PhotoEditState } from "../../domain/photoEdit";
import type { useCanvasModes } from "../../state/canvasModes";
import { updateEdits } from "../../state/project";
import { boundaryPath } from "./boundaryPath";
import type { Ctx } from "./overlayContext";
import { boundaryClosed, outsideEffects } from "./scene";
import { boundaryScale, pictureLayout, viewScale } from "./view";

export const SMOOTH_POINT_TIP = "Smooth point — double-click for a sharp corner";
export const CORNER_POINT_TIP = "Corner point — double-click for a smooth curve";
export const CLICK_TO_CLOSE = "Click to close";

export function BoundaryLayer(props: {
  state: PhotoEditState;
  ctx: Ctx;
  src: string | null;
  width: number;
  height: number;
  modes: ReturnType<typeof useCanvasModes.getState>;
  path: string;
}) {
  const { state, ctx, width, height, modes } = props;
  const uid = useId().replace(/[^a-zA-Z0-9]/g, "");
  const m = state.blockMarker;
  if (!m || !Array.isArray(m.points) || m.points.length === 0) return null;
  const points = m.points.filter((p) => Number.isFinite(p.x) && Number.isFinite(p.y));
  const screen = points.map((p) => ({ ...ctx.toScreen(p), smooth: p.smooth === true }));
  const stroke = readColour(m.stroke?.color) ?? "#ffffff";
  const strokeWidth = (typeof m.stroke?.width === "number" && Number.isFinite(m.stroke.width) ? m.stroke.width : 3) * boundaryScale(ctx.view);
  const closed = boundaryClosed(m);

  if (!closed) {
    const canClose = modes.boundaryMode && screen.length >= 3;
    return (
      <svg className="pv-boundary" data-testid="boundary-layer" data-closed="false" width={width} height={height}>
        {screen.length > 1 && (
          <polyline
            points={screen.map((p) => `${p.x},${p.y}`).join(" ")}
            fill="none"
            stroke={stroke}
            strokeWidth={strokeWidth}
            strokeLinejoin="round"
            strokeLinecap="round"
          />
        )}
        {screen.map((p, i) => {
          // While drawing the first point is green; once it can close the ring it grows.
          const green = i === 0 && modes.boundaryMode;
          const first = i === 0 && canClose;
          return (
            <circle
              key={i}
              data-testid={first ? "boundary-close-point" : "boundary-point"}
              cx={p.x}
              cy={p.y}
              r={first ? 7 : 4}
              fill={green ? "#22c55e" : "#ffffff"}
              stroke={green ? "#ffffff" : "#22c55e"}
              strokeWidth={2}
            />
          );
        })}
        {canClose && (
          <text className="pv-close-hint" data-testid="boundary-close-hint" x={screen[0]!.x} y={screen[0]!.y - 14} textAnchor="middle">
            {CLICK_TO_CLOSE}
          </text>
        )}
      </svg>
    );
  }

  const d = boundaryPath(screen, 1, 1);
  const o = m.outside ?? ({} as NonNullable<typeof m.outside>);
  const fx = outsideEffects(o);
  const { sx } = viewScale(ctx.view);
  const outsideColour = readColour(o.color) ?? "#000000";
  const outsideOpacity = typeof o.opacity === "number" && Number.isFinite(o.opacity) ? o.opacity : 0.4;
  const fillColour = readColour(m.fill?.color) ?? "#ffffff";
  const fillOpacity = typeof m.fill?.opacity === "number" && Number.isFinite(m.fill.opacity) ? m.fill.opacity : 0;
  const effects = (fx.blur || fx.bw) && !!props.src;
  const picture = pictureLayout(ctx.view);
  const mask = `pvmask${uid}`;
  const filter = `pvfx${uid}`;
  const toggle = (i: number) =>
    updateEdits(props.path, (s) =>
      s.blockMarker
        ? {
            ...s,
            blockMarker: { ...s.blockMarker, points: s.blockMarker.points.map((p, j) => (j === i ? { ...p, smooth: p.smooth !== true } : p)) },
          }
        : s,
    );
  return (
    <svg
      className="pv-boundary"
      data-testid="boundary-layer"
      data-closed="true"
      data-blur={String(fx.blur)}
      data-bw={String(fx.bw)}
      width={width}
      height={height}
    >
      <defs>
        <mask id={mask} maskUnits="userSpaceOnUse" x={0} y={0} width={width} height={height}>
          <rect x={0} y={0} width={width} height={height} fill="#ffffff" />
          <path d={d} fill="#000000" />
        </mask>
        {effects && (
          <filter id={filter} filterUnits="userSpaceOnUse" x={0} y={0} width={width} height={height} colorInterpolationFilters="sRGB">
            {fx.blur && <feGaussianBlur stdDeviation={fx.blurAmount * sx} edgeMode="duplicate" result="blurred" />}
            {fx.bw && <feColorMatrix type="saturate" values="0" />}
          </filter>
        )}
      </defs>
      {effects && (
        <g mask={`url(#${mask})`} data-testid="boundary-effects">
          <g filter={`url(#${filter})`}>
            <image
              href={props.src!}
              x={0}
              y={0}
              width={picture.width}
              height={picture.height}
              preserveAspectRatio="none"
              transform={`matrix(${picture.matrix.join(" ")})`}
            />
          </g>
        </g>
      )}
      <rect
        x={0}
        y={0}
        width={width}
        height={height}
        fill={outsideColour}
        fillOpacity={outsideOpacity}
        mask={`url(#${mask})`}
        data-testid="boundary-outside"
      />
      {fillOpacity > 0 && <path d={d} fill={fillColour} fillOpacity={fillOpacity} data-testid="boundary-fill" />}
      <path
        d={d}
        fill="none"
        stroke={stroke}
        strokeWidth={strokeWidth}
        strokeLinejoin="round"
        strokeLinecap="round"
        data-testid="boundary-stroke"
      />
      {modes.boundaryEdit &&
        screen.map((p, i) => {
          const colour = modes.selectedPoint === i ? "#fbbf24" : "#22c55e";
          const common = {
            className: "pv-handle",
            "data-testid": "boundary-handle",
            "data-smooth": String(p.smooth),
            fill: colour,
            stroke: "#ffffff",
            strokeWidth: 1.5,
            onDoubleClick: () => toggle(i),
          };
          return p.smooth ? (
            <circle key={i} {...common} cx={p.x} cy={p.y} r={6}>
              <title>{SMOOTH_POINT_TIP}</title>
            </circle>
          ) : (
            <rect key={i} {...common} x={p.x - 5.5} y={p.y - 5.5} width={11} height={11} rx={2.5}>
              <title>{CORNER_POINT_TIP}</title>
            </rect>
          );
        })}
    </svg>
  );
}
