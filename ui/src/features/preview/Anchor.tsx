// The anchor: the pin or house marker with its address badge, the "label" mode's pill, the logo, the anchor dot and the pin's grab area.
import type { PhotoEditState } from "../../domain/photoEdit";
import { ANCHOR_STYLE_DEFAULTS } from "../../domain/styles";
import type { AnchorLogo } from "../../state/libraries";
import { cssFont } from "./fonts";
import { LOGO_UNREADABLE, addressBadge, anchorDotCentre, anchorLabelSize, badgeSize, logoDrawnSize, pill } from "./geometry";
import { MARKER_OUTLINES } from "./markers";
import { F, I, lineBox } from "./numbers";
import { borderStyle, fontStyle, type Ctx } from "./overlayContext";
import { backgroundOpacity, colourWithOpacity, dotShadow, logoDropShadow, markerDropShadow } from "./style";
import { collapseLabelText, hasVisibleText } from "./text";
import type { Handlers } from "./useDrags";

export function Anchor(props: {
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
