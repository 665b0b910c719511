// The overlays drawn over the shown photo: the boundary with its outside
// effects, the boundary and free texts, the anchor, and the places with
// their dots, legs and labels; and the drags that move labels, dots, the
// house pin and the anchor's label. Every size comes from the geometry the
// export shares, every text reaches the page as DOM text, every colour
// passes the colour reader.
import { useEffect, useId, useMemo, useRef, useSyncExternalStore, type CSSProperties, type PointerEvent as ReactPointerEvent } from "react";
import { formatLabelDistance } from "../../domain/formats";
import type { PhotoEditState, Point, ProjectedPoi } from "../../domain/photoEdit";
import { ANCHOR_STYLE_DEFAULTS, readColour, type FullLabelStyle } from "../../domain/styles";
import { setCanvasDragging, useCanvasModes } from "../../state/canvasModes";
import { useAnchorLogo, useFontLibrary, type AnchorLogo } from "../../state/libraries";
import { useFolderOrigin } from "../../state/folderOrigin";
import { useModes } from "../../state/modes";
import { notePictureSize, usePhotos } from "../../state/photos";
import { editsOf, updateEdits, useProject, type ProjectPlace } from "../../state/project";
import { useTravelTimes } from "../../state/travelTimes";
import { boundaryPath } from "./boundaryPath";
import type { TextEngine } from "./engine";
import { cssFont, labelFont } from "./fonts";
import {
  LOGO_UNREADABLE,
  logoDrawnSize,
  addressBadge,
  anchorDotCentre,
  anchorLabelSize,
  badgeSize,
  distanceSize,
  iconBadge,
  minimalLabel,
  minimalSize,
  nameSize,
  pill,
  previewLegs,
  suffixGap,
  textBackground,
  arrowSteps,
  type LeaderRect,
} from "./geometry";
import { CATEGORY_ICONS, ICON_STROKE_WIDTH, MARKER_OUTLINES, categoryIcon } from "./markers";
import { F, I, lineBox } from "./numbers";
import { boundaryClosed, drawnPois, outsideEffects, poiLabelName, textDrawn, type DrawnPoi } from "./scene";
import { drawnState } from "./drawn";
import { putBack, useEscapeCancelsDrag } from "./dragCancel";
import { notePhotoSpace, pageEngine, pageMeasurer, previewPorts } from "./session";
import {
  backgroundOpacity,
  colourWithOpacity,
  dotShadow,
  fullLabelStyle,
  labelBoxShadow,
  logoDropShadow,
  labelColours,
  labelKind,
  markerDropShadow,
  minimalTextShadow,
  type LabelColours,
} from "./style";
import { collapseLabelText, hasVisibleText } from "./text";
import {
  boundaryScale,
  dragMovement,
  imageDeltaFromScreen,
  labelScale,
  pictureLayout,
  screenPointFromImage,
  viewScale,
  type PhotoView,
} from "./view";
import "./preview.css";

export interface PreviewOverlayProps {
  path: string;
  view: PhotoView;
  /** The picture shown, drawn again for the boundary's outside effects. */
  src: string | null;
  /** A canvas tool takes the pointer: nothing here starts a drag. */
  toolActive?: boolean;
}

export const SMOOTH_POINT_TIP = "Smooth point — double-click for a sharp corner";
export const CORNER_POINT_TIP = "Corner point — double-click for a smooth curve";
export const CLICK_TO_CLOSE = "Click to close";

const EMPTY: PhotoEditState = {};

/** The label style with every key at a value of its default's type. */
interface Style {
  fontSize: number;
  borderWidth: number;
  lineWidth: number;
  opacity: number;
  shape: string;
  fontId: string;
  showDistance: boolean;
  showArrow: boolean;
  showBaseDots: boolean;
  dropShadow: boolean;
  mode: string;
  bgOpacity: number;
  bgColor: string;
  textColor: string;
  borderColor: string;
}

interface Ctx {
  view: PhotoView;
  k: number;
  style: Style;
  colours: LabelColours;
  family: string;
  engine: TextEngine;
  measure: (text: string, font: string) => number;
  toScreen(p: Point): Point;
}

/** Longhands, not the font shorthand: the shorthand would reset the line height and optical sizing. */
const fontStyle = (weight: number, size: number, family: string): CSSProperties => ({ fontWeight: weight, fontSize: size, fontFamily: family });
/** A label border of `u` pixels in `colour`; none at 0. */
const borderStyle = (u: number, colour: string): CSSProperties => (u > 0 ? { border: `${u}px solid ${colour}` } : {});

const px = (r: LeaderRect): CSSProperties => ({ left: r.x0, top: r.y0, width: r.x1 - r.x0, height: r.y1 - r.y0 });

// ---- drags ---------------------------------------------------------------------------

type DragKind = "label" | "dot" | "pin" | "badge";

interface Drag {
  kind: DragKind;
  id: string;
  pointerId: number;
  x0: number;
  y0: number;
  started: boolean;
  /** The value the drag started from (offset, base offset, anchor point or label offset). */
  start: Point;
  /** For a dot: the place's projection. */
  projection: Point;
  correctAll: boolean;
  calibrationBefore: string;
  /** The photo's state when the drag began, for Escape. */
  before: PhotoEditState;
}

/** What each drag changes, put back by Escape (a Correct-all drag turns the camera). */
const DRAG_KEYS: Record<DragKind | "correctAll", readonly (keyof PhotoEditState)[]> = {
  label: ["poiOffsets"],
  dot: ["poiBaseOffsets"],
  correctAll: ["calibration", "calibrationSource", "poiBaseOffsets", "yawFineTune", "pitchFineTune", "migrationOutcome"],
  pin: ["anchor", "anchorLabelOffset"],
  badge: ["anchorLabelOffset"],
};

function useDrags(path: string, view: PhotoView, toolActive: boolean, drawn: PhotoEditState) {
  // A pin placed from the address exists only as drawn: dragging it makes it the user's, label height included.
  const shown = useRef(drawn);
  shown.current = drawn;
  const drag = useRef<Drag | null>(null);

  const apply = (d: Drag, dx: number, dy: number) => {
    const delta = imageDeltaFromScreen(view, dx, dy);
    const at = { x: d.start.x + delta.x, y: d.start.y + delta.y };
    switch (d.kind) {
      case "label":
        updateEdits(path, (s) => ({ ...s, poiOffsets: { ...(s.poiOffsets ?? {}), [d.id]: at } }));
        return;
      case "dot":
        if (d.correctAll) {
          // The place lands under the pointer: where the dot was drawn (its projection plus its base
          // offset) moved by the pointer. The solve drops that base offset: it corrected the former camera.
          previewPorts().correctAll(path, d.id, { x: d.projection.x + at.x, y: d.projection.y + at.y });
          return;
        }
        updateEdits(path, (s) => ({ ...s, poiBaseOffsets: { ...(s.poiBaseOffsets ?? {}), [d.id]: at } }));
        return;
      case "pin":
        updateEdits(path, (s) => {
          const from = s.anchor ?? shown.current.anchor;
          if (!from) return s;
          const { fromAddress: _placed, ...anchor } = from;
          const labelOffset = s.anchorLabelOffset ?? shown.current.anchorLabelOffset ?? 0;
          return { ...s, anchor: { ...anchor, pixelX: at.x, pixelY: at.y }, anchorLabelOffset: labelOffset };
        });
        return;
      case "badge": {
        const y = d.start.y + dy / viewScale(view).sy;
        updateEdits(path, (s) => ({ ...s, anchorLabelOffset: y }));
        return;
      }
    }
  };

  const begin = (kind: DragKind, id: string, start: Point, projection: Point = { x: 0, y: 0 }) => (e: ReactPointerEvent<Element>) => {
    if (toolActive || e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    (e.currentTarget as Element).setPointerCapture?.(e.pointerId);
    const correctAll = kind === "dot" && previewPorts().correctAllOn();
    drag.current = {
      kind,
      id,
      pointerId: e.pointerId,
      x0: e.clientX,
      y0: e.clientY,
      started: false,
      start,
      projection,
      correctAll,
      calibrationBefore: JSON.stringify(editsOf(path)?.calibration ?? null),
      before: editsOf(path) ?? {},
    };
  };

  // Escape while a drag is held: everything it moved goes back, and it ends without its follow-up.
  useEscapeCancelsDrag(() => {
    const d = drag.current;
    if (!d) return false;
    drag.current = null;
    if (d.started) putBack(path, d.before, DRAG_KEYS[d.correctAll ? "correctAll" : d.kind]);
    return d.started;
  });

  const move = (e: ReactPointerEvent<Element>) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    e.stopPropagation();
    const vertical = d.kind === "badge";
    const m = dragMovement(vertical ? 0 : e.clientX - d.x0, e.clientY - d.y0, e.shiftKey && !vertical, d.started);
    if (!m.started) return;
    if (!d.started) {
      d.started = true;
      setCanvasDragging(true);
    }
    apply(d, m.dx, m.dy);
  };

  const end = (e: ReactPointerEvent<Element>) => {
    const d = drag.current;
    if (!d || d.pointerId !== e.pointerId) return;
    e.stopPropagation();
    drag.current = null;
    (e.currentTarget as Element).releasePointerCapture?.(e.pointerId);
    if (!d.started) return;
    setCanvasDragging(false);
    if (d.correctAll && JSON.stringify(editsOf(path)?.calibration ?? null) !== d.calibrationBefore) {
      previewPorts().correctAllEnded(path);
    }
  };

  const handlers = (kind: DragKind, id: string, start: Point, projection?: Point) => ({
    onPointerDown: begin(kind, id, start, projection),
    onPointerMove: move,
    onPointerUp: end,
    onPointerCancel: end,
  });
  return handlers;
}

// ---- the layer -----------------------------------------------------------------------

export function PreviewOverlay(props: PreviewOverlayProps) {
  const { path, view } = props;
  const stored = useProject((p) => p.edits[path]) ?? EMPTY;
  const places = useProject((p) => p.places);
  const rawStyle = useProject((p) => p.labelStyle);
  const rawAnchorStyle = useProject((p) => p.anchorStyle);
  const modes = useCanvasModes();
  const flightData = useModes((m) => m.flightData);
  const measurer = pageMeasurer();
  // A listed custom font changes the family a font id draws in.
  useFontLibrary((f) => f.customFonts);
  const logo = useAnchorLogo();
  // Fonts that finish loading change every width: draw again.
  useSyncExternalStore(measurer.subscribe, () => measurer.generation);
  // Without a size in its metadata the photo is drawn in its picture's own pixels; positioning takes
  // the same size (again after the metadata is read anew).
  const exif = usePhotos((s) => s.photos.find((p) => p.path === path)?.exif);
  const folderOrigin = useFolderOrigin((o) => o.origin);
  const state = useMemo(
    () => drawnState(path, stored, flightData, folderOrigin),
    // The metadata matters: the pin is placed through the photo's camera.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [flightData, path, stored, folderOrigin, exif],
  );
  const handlers = useDrags(path, view, !!props.toolActive, state);
  const { width: pw, height: ph } = view.photo;
  useEffect(() => notePhotoSpace(path, { width: pw, height: ph }), [path, pw, ph]);
  useEffect(() => void notePictureSize(path, { width: pw, height: ph }), [path, pw, ph, exif]);

  const style = fullLabelStyle(rawStyle) as FullLabelStyle & Style;
  const engine = pageEngine();
  const ctx: Ctx = {
    view,
    k: labelScale(view),
    style,
    colours: labelColours(style),
    family: labelFont(style.fontId).family,
    engine,
    measure: measurer.measureText,
    toScreen: (p) => screenPointFromImage(view, p),
  };
  const { sx, sy } = viewScale(view);
  const width = view.shown.width;
  const height = view.shown.height;

  return (
    <div className="pv-layer" data-testid="preview-layer" style={{ width, height }}>
      <BoundaryLayer state={state} ctx={ctx} src={props.src} width={width} height={height} modes={modes} path={path} />
      <Texts state={state} ctx={ctx} svgMeasure={measurer.svgTextWidth} />
      <Anchor state={state} ctx={ctx} anchorStyle={rawAnchorStyle} sy={sy} flightData={flightData} handlers={handlers} logo={logo} />
      <Pois path={path} state={state} ctx={ctx} places={places} handlers={handlers} />
      <span hidden data-testid="preview-scale" data-k={ctx.k} data-sx={sx} data-sy={sy} />
    </div>
  );
}

// ---- 1. boundary ------------------------------------------------------------------------

function BoundaryLayer(props: {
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

// ---- 2. texts ---------------------------------------------------------------------------

interface TextItem {
  key: string;
  testId: string;
  at: Point;
  content: string;
  fontSize: number;
  fontId: unknown;
  color: unknown;
  showBackground: boolean;
  bgColor: unknown;
  bgOpacity: unknown;
  rotation: unknown;
}

function Texts(props: { state: PhotoEditState; ctx: Ctx; svgMeasure: (text: string, font: string) => number }) {
  const { state, ctx } = props;
  const items: TextItem[] = [];
  const m = state.blockMarker;
  if (boundaryClosed(m)) {
    const n = m.points.length;
    const cx = m.points.reduce((a, q) => a + q.x, 0) / n;
    const cy = m.points.reduce((a, q) => a + q.y, 0) / n;
    (m.texts ?? []).forEach((t, i) => {
      if (!textDrawn(t)) return;
      items.push({ ...t, key: `text-${i}`, testId: "block-text", at: { x: cx + (t.offsetX || 0), y: cy + (t.offsetY || 0) } });
    });
  }
  for (const t of state.freeTexts ?? []) {
    if (!textDrawn(t) || !Number.isFinite(t.x) || !Number.isFinite(t.y)) continue;
    items.push({ ...t, key: `free-text-${t.id}`, testId: "free-text", at: { x: t.x, y: t.y } });
  }
  if (items.length === 0) return null;
  const bs = boundaryScale(ctx.view);
  const cropAngle = ctx.view.crop?.angleDeg ?? 0;
  return (
    <svg className="pv-texts" width={ctx.view.shown.width} height={ctx.view.shown.height}>
      {items.map((t) => {
        const size = t.fontSize * bs;
        const family = labelFont(typeof t.fontId === "string" ? t.fontId : null).family;
        const measured = props.svgMeasure(t.content, cssFont(600, size, family));
        const bg = textBackground(t.content, size, bs);
        const p = ctx.toScreen(t.at);
        const rotation = (typeof t.rotation === "number" && Number.isFinite(t.rotation) ? t.rotation : 0) - cropAngle;
        const bgOpacity = typeof t.bgOpacity === "number" && Number.isFinite(t.bgOpacity) ? t.bgOpacity : 0.6;
        return (
          <g
            key={t.key}
            data-testid={t.testId}
            data-id={t.key}
            data-width={measured}
            transform={`translate(${p.x} ${p.y}) rotate(${rotation})`}
          >
            {t.showBackground && (
              <rect
                data-testid="text-background"
                x={-bg.width / 2}
                y={-bg.height / 2}
                width={bg.width}
                height={bg.height}
                rx={bg.radius}
                fill={readColour(t.bgColor) ?? "#000000"}
                fillOpacity={bgOpacity}
              />
            )}
            <text
              textAnchor="middle"
              dominantBaseline="middle"
              fontWeight={600}
              fontSize={size}
              fontFamily={family}
              fill={readColour(t.color) ?? "#ffffff"}
              style={{ fontOpticalSizing: "none", whiteSpace: "pre" }}
            >
              {t.content}
            </text>
          </g>
        );
      })}
    </svg>
  );
}

// ---- 3. anchor --------------------------------------------------------------------------

type Handlers = ReturnType<typeof useDrags>;

function Anchor(props: {
  state: PhotoEditState;
  ctx: Ctx;
  anchorStyle: Record<string, unknown> | null;
  sy: number;
  flightData: boolean;
  handlers: Handlers;
  logo: AnchorLogo;
}) {
  const { state, ctx, handlers } = props;
  const a = state.anchor;
  const mode = typeof props.anchorStyle?.mode === "string" ? props.anchorStyle.mode : ANCHOR_STYLE_DEFAULTS.mode;
  if (!a || state.anchorHidden || mode === "off" || mode === "image-off") return null;
  if (!Number.isFinite(a.pixelX) || !Number.isFinite(a.pixelY)) return null;
  const showAddress = typeof props.anchorStyle?.showAddress === "boolean" ? props.anchorStyle.showAddress : true;
  const { k, style, colours, family, engine } = ctx;
  const calibrated = !!state.calibration;
  const showDots = style.showBaseDots !== false;
  const opacity = style.opacity;
  const p = ctx.toScreen({ x: a.pixelX, y: a.pixelY });
  const ax = I(p.x);
  const ay = I(p.y);
  const rawOffset = typeof state.anchorLabelOffset === "number" && Number.isFinite(state.anchorLabelOffset) ? state.anchorLabelOffset : 0;
  const offset = I(rawOffset * props.sy);
  const bg = colourWithOpacity(colours.bg, backgroundOpacity(style));
  const line = style.lineWidth * k;
  const border = (u: number) => borderStyle(u, colours.border);
  const pinDrag = props.flightData && calibrated ? handlers("pin", "anchor", { x: a.pixelX, y: a.pixelY }) : null;
  const badgeDrag = handlers("badge", "anchor", { x: 0, y: rawOffset });
  // The address badge and the "label" mode's pill: one text line in a bordered box, dragged vertically.
  const textBox = (b: {
    className: string;
    testid: string;
    left: number;
    top: number;
    width: number;
    height: number;
    radius: number;
    border: number;
    weight: number;
    size: number;
    padX: number;
    lineTop: number;
    lineHeight: number;
    text: string;
  }) => (
    <div
      className={b.className}
      data-testid={b.testid}
      style={{
        left: b.left,
        top: b.top,
        width: b.width,
        height: b.height,
        borderRadius: b.radius,
        background: bg,
        ...border(b.border),
        color: colourWithOpacity(colours.text, opacity),
        ...fontStyle(b.weight, b.size, family),
      }}
      {...badgeDrag}
    >
      <span className="pv-line" style={{ left: b.padX, top: b.lineTop, height: b.lineHeight, lineHeight: `${b.lineHeight}px` }}>
        {b.text}
      </span>
    </div>
  );
  const name = typeof a.name === "string" ? a.name : "";
  const stem = (from: number, to: number) =>
    from === to ? null : (
      <div
        className="pv-leg"
        data-testid="anchor-stem"
        style={{ left: ax - line / 2, top: Math.min(from, to), width: line, height: Math.abs(to - from), background: colours.bg, opacity }}
      />
    );
  const dot = () => {
    const c = anchorDotCentre(ax, ay, k);
    const size = 7 * k;
    return (
      <div
        className="pv-dot"
        data-testid="anchor-dot"
        style={{
          left: c.x - size / 2,
          top: c.y - size / 2,
          width: size,
          height: size,
          background: colours.bg,
          borderWidth: 1.5 * k,
          boxShadow: dotShadow(k, true),
          opacity,
        }}
      />
    );
  };
  const grab = pinDrag ? (
    <div
      className="pv-pin-hit"
      data-testid="anchor-pin-hit"
      style={{ left: ax - 12, top: ay - 12, width: 24, height: 24 }}
      {...pinDrag}
    />
  ) : null;

  if (mode === "pin" || mode === "house") {
    const house = mode === "house";
    const outline = house ? MARKER_OUTLINES.house : MARKER_OUTLINES.pin;
    const [w, h] = house ? [28 * k, 28 * k] : [24 * k, 32 * k];
    let badge = null;
    if (showAddress && calibrated && hasVisibleText(name, engine)) {
      const size = badgeSize(style.fontSize, k);
      const text = collapseLabelText(name, false, engine);
      const lb = lineBox(size);
      const b = addressBadge({
        fontSize: style.fontSize,
        k,
        borderWidth: style.borderWidth,
        line: lb,
        textWidth: ctx.measure(text, cssFont(700, size, family)),
        centreX: ax,
        bottomY: ay + offset,
        engine,
      });
      badge = (
        <>
          {stem(ay, ay + offset)}
          {textBox({
            className: "pv-box pv-badge",
            testid: "anchor-badge",
            left: b.innerLeft - b.border,
            top: b.innerTop - b.border,
            width: b.width,
            height: b.innerHeight + 2 * b.border,
            radius: b.radius,
            border: b.border,
            weight: 700,
            size,
            padX: b.padX,
            lineTop: b.baselineY - lb.baseline - b.innerTop,
            lineHeight: lb.height,
            text,
          })}
        </>
      );
    }
    return (
      <>
        {badge}
        <svg
          className={pinDrag ? "pv-marker pv-grab" : "pv-marker"}
          data-testid="anchor-marker"
          data-mode={mode}
          viewBox={outline.viewBox.join(" ")}
          width={w}
          height={h}
          style={{ left: ax - w / 2, top: ay - h, filter: markerDropShadow(k), opacity }}
          {...(pinDrag ?? {})}
        >
          <path d={outline.d} fill={colours.bg} stroke={house ? colours.text : undefined} strokeWidth={house ? 1.5 : undefined} />
          {!house && <circle cx={12} cy={12} r={4} fill={colours.text} fillOpacity={0.9} />}
        </svg>
      </>
    );
  }

  if (mode === "label") {
    if (!calibrated) return null;
    let label = null;
    if (hasVisibleText(name, engine)) {
      const ly = ay + (showAddress ? offset : showDots ? Math.floor(0.5 - 7 * k) : 0);
      const size = anchorLabelSize(style.fontSize, k);
      const text = collapseLabelText(name, false, engine);
      const lb = lineBox(size);
      const g = pill({
        shape: style.shape,
        k,
        size: style.fontSize * k,
        borderWidth: style.borderWidth,
        line1: lb,
        centreX: ax,
        labelY: ly,
        textWidth: F(ctx.measure(text, cssFont(600, size, family))),
        line2: null,
        engine,
        arrow: false,
      });
      label = (
        <>
          {showAddress && stem(ay, ly)}
          {textBox({
            className: "pv-box pv-anchor-label",
            testid: "anchor-label",
            left: g.left,
            top: g.innerTop - g.border,
            width: g.width,
            height: g.outerHeight,
            radius: g.radius,
            border: g.border,
            weight: 600,
            size,
            padX: g.padX,
            lineTop: g.line1BaselineY - lb.baseline - g.innerTop,
            lineHeight: lb.height,
            text,
          })}
        </>
      );
    }
    return (
      <>
        {label}
        {showDots && dot()}
        {grab}
      </>
    );
  }

  if (mode === "logo") {
    if (!calibrated) return null;
    const logo = props.logo;
    if (logo.kind === "none") return (
      <>
        {showDots && dot()}
        {grab}
      </>
    );
    if (logo.kind === "unreadable")
      return (
        <>
          <div
            className="pv-logo-missing"
            data-testid="anchor-logo-missing"
            style={{ left: ax, top: ay + offset - (showDots ? 7 * k : 0) }}
            {...badgeDrag}
          >
            {LOGO_UNREADABLE}
          </div>
          {showDots && dot()}
          {grab}
        </>
      );
    const logoSize = typeof props.anchorStyle?.logoSize === "number" ? props.anchorStyle.logoSize : ANCHOR_STYLE_DEFAULTS.logoSize;
    const drawn = logoDrawnSize(logo.width, logo.height, logoSize, k);
    const bottom = ay + offset;
    return (
      <>
        {stem(ay, bottom)}
        <img
          className="pv-logo"
          data-testid="anchor-logo"
          alt=""
          draggable={false}
          src={logo.url}
          style={{
            position: "absolute",
            left: ax - drawn.width / 2,
            top: bottom - drawn.height,
            width: drawn.width,
            height: drawn.height,
            opacity,
            filter: props.anchorStyle?.logoShadow === true ? logoDropShadow(k) : undefined,
            cursor: "ns-resize",
          }}
          {...badgeDrag}
        />
        {showDots && dot()}
        {grab}
      </>
    );
  }
  return null;
}

// ---- 4. places ----------------------------------------------------------------------------

/** A label's distance text: the installed one (travel data, distance origin), else the projection's distance. */
export function labelDistanceOf(path: string, poi: ProjectedPoi): string | null {
  const ports = previewPorts();
  if (ports.distanceText) return ports.distanceText(path, poi);
  const { units, metricKm } = ports.units();
  return formatLabelDistance(poi.distance, units, metricKm);
}

function Pois(props: { path: string; state: PhotoEditState; ctx: Ctx; places: readonly ProjectPlace[]; handlers: Handlers }) {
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

function layoutPoi(d: DrawnPoi, ctx: Ctx, name: string, distance: string | null, category: string | undefined) {
  const { k, style, colours, family, engine } = ctx;
  const id = d.poi.id;
  const kind = labelKind(style);
  const opacity = style.opacity;
  const bgOpacity = backgroundOpacity(style);
  // The dot stands on whole pixels and the label point is the dot plus the whole-pixel part of the
  // label's offset, as the export places them: truncating the sum instead puts a pill (and its arrow
  // tip) up to a pixel away from the exported one, and a fractional dot sits half a pixel lower.
  const exact = ctx.toScreen(d.dot);
  const at = ctx.toScreen({ x: d.dot.x + d.offset.x, y: d.dot.y + d.offset.y });
  const dot = { x: I(exact.x), y: I(exact.y) };
  const lx = dot.x + I(at.x - exact.x);
  const ly = dot.y + I(at.y - exact.y);
  const textColour = colourWithOpacity(colours.text, opacity);
  const bg = colourWithOpacity(colours.bg, bgOpacity);
  const shadow = style.dropShadow !== false;
  const border = (u: number) => borderStyle(u, colours.border);
  const hasDistance = distance !== null && collapseLabelText(distance, false, engine) !== "";
  let label: React.ReactNode;
  let minimalWidth: number | null = null;

  if (kind === "icon") {
    const ic = iconBadge(style.fontSize * k, k, style.borderWidth, lx, ly);
    const glyph = categoryIcon(category);
    label = (
      <div
        className="pv-box pv-icon"
        title={name}
        data-icon={glyph.name}
        style={{
          left: ic.outerLeft,
          top: ic.outerTop,
          width: ic.outerSize,
          height: ic.outerSize,
          borderRadius: "50%",
          background: bg,
          ...border(ic.border),
          boxShadow: shadow ? labelBoxShadow(k, bgOpacity) : undefined,
        }}
      >
        <svg
          viewBox="0 0 24 24"
          width={ic.glyph}
          height={ic.glyph}
          style={{ position: "absolute", left: ic.glyphX - ic.outerLeft - ic.border, top: ic.glyphY - ic.outerTop - ic.border }}
        >
          <path d={CATEGORY_ICONS[glyph.name]} fill="none" stroke={textColour} strokeWidth={ICON_STROKE_WIDTH} strokeLinecap="round" strokeLinejoin="round" />
        </svg>
      </div>
    );
  } else if (kind === "minimal") {
    const ms = minimalSize(style.fontSize, k);
    const ss = distanceSize(ms, k);
    const gap = suffixGap(k);
    let text = collapseLabelText(name, hasDistance, engine);
    if (hasDistance && text.endsWith(" ")) text = `${text.slice(0, -1)}\u00a0`;
    const dist = hasDistance ? collapseLabelText(distance!, false, engine) : "";
    const nameLine = lineBox(ms);
    const distLine = lineBox(ss);
    const nameWidth = F(ctx.measure(text, cssFont(700, ms, family)));
    const m = minimalLabel({
      nameWidth,
      distance: hasDistance ? { gap, width: F(ctx.measure(dist, cssFont(400, ss, family))), line: distLine } : null,
      nameLine,
      centreX: lx,
      labelY: ly,
      k,
      engine,
    });
    minimalWidth = m.textWidth;
    const textShadow = shadow ? minimalTextShadow(k, opacity) : undefined;
    label = (
      // The element reaches down to the point the label stands on (the pad below the text is part of the label).
      <div
        className="pv-minimal"
        style={{
          left: m.left,
          top: m.baselineY - nameLine.baseline,
          width: m.width,
          height: Math.max(ly - (m.baselineY - nameLine.baseline), nameLine.height),
          color: textColour,
          textShadow,
        }}
      >
        <span className="pv-line" style={{ left: 0, top: 0, height: nameLine.height, ...fontStyle(700, ms, family), lineHeight: `${nameLine.height}px` }}>
          {text}
        </span>
        {hasDistance && (
          <span
            className="pv-line pv-distance"
            style={{
              left: m.distanceX - m.left,
              top: nameLine.baseline - distLine.baseline,
              height: distLine.height,
              ...fontStyle(400, ss, family),
              lineHeight: `${distLine.height}px`,
              opacity: 0.7,
            }}
          >
            {dist}
          </span>
        )}
      </div>
    );
  } else {
    const ns = nameSize(style.fontSize, k);
    const ds = distanceSize(ns, k);
    const text = collapseLabelText(name, false, engine);
    const dist = hasDistance ? collapseLabelText(distance!, false, engine) : "";
    const nameWidth = ctx.measure(text, cssFont(700, ns, family));
    const distWidth = hasDistance ? ctx.measure(dist, cssFont(400, ds, family)) : 0;
    const l1 = lineBox(ns);
    const l2 = hasDistance ? lineBox(ds) : null;
    const g = pill({
      shape: style.shape,
      k,
      size: style.fontSize * k,
      borderWidth: style.borderWidth,
      line1: l1,
      centreX: lx,
      labelY: ly,
      textWidth: F(Math.max(F(nameWidth), F(distWidth))),
      line2: l2,
      engine,
      arrow: style.showArrow !== false,
    });
    const t = g.arrowHeight;
    label = (
      <>
        <div
          className="pv-box pv-standard"
          style={{
            left: g.left,
            top: g.innerTop - g.border,
            width: g.width,
            height: g.outerHeight,
            borderRadius: g.radius,
            background: bg,
            ...border(g.border),
            boxShadow: shadow ? labelBoxShadow(k, bgOpacity) : undefined,
            color: textColour,
          }}
        >
          <span className="pv-line" style={{ left: g.padX, top: g.line1BaselineY - l1.baseline - g.innerTop, height: l1.height, ...fontStyle(700, ns, family), lineHeight: `${l1.height}px` }}>
            {text}
          </span>
          {l2 && g.line2BaselineY !== null && (
            <span
              className="pv-line pv-distance"
              style={{
                left: g.padX,
                top: g.line2BaselineY - l2.baseline - g.innerTop,
                height: l2.height,
                ...fontStyle(400, ds, family),
                lineHeight: `${l2.height}px`,
                opacity: 0.8,
              }}
            >
              {dist}
            </span>
          )}
        </div>
        {g.arrowHeight > 0 && (
          <svg className="pv-arrow" width={2 * t + 1} height={t} style={{ left: lx - t, top: g.arrowTop }}>
            <polygon points={arrowSteps(t)} fill={bg} shapeRendering="crispEdges" />
          </svg>
        )}
      </>
    );
  }

  const legs = previewLegs(dot, { x: lx, y: ly }, style.lineWidth * k, k, minimalWidth);
  const legStyle = { background: colours.bg, opacity };
  const size = 7 * k;
  return {
    id,
    d,
    kind,
    label,
    legs: (
      <div key={`legs-${id}`} className="pv-legs" data-testid="poi-legs" data-id={id}>
        {legs.vertical && <div className="pv-leg" style={{ ...px(legs.vertical), ...legStyle }} />}
        {legs.horizontal && <div className="pv-leg" style={{ ...px(legs.horizontal), ...legStyle }} />}
      </div>
    ),
    dotStyle: {
      left: dot.x - size / 2,
      top: dot.y - size / 2,
      width: size,
      height: size,
      background: colours.bg,
      borderWidth: 1.5 * k,
      boxShadow: dotShadow(k, false),
      ...(style.showBaseDots !== false ? { opacity } : {}),
    } as CSSProperties,
  };
}
