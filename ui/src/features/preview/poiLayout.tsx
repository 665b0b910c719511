// One place's drawing laid out as the export places it: its label by kind (icon, minimal or standard pill with arrow), its legs and its dot.
import type { CSSProperties } from "react";
import { cssFont } from "./fonts";
import { arrowSteps, distanceSize, iconBadge, minimalLabel, minimalSize, nameSize, pill, previewLegs, suffixGap } from "./geometry";
import { CATEGORY_ICONS, ICON_STROKE_WIDTH, categoryIcon } from "./markers";
import { F, I, lineBox } from "./numbers";
import { borderStyle, fontStyle, px, type Ctx } from "./overlayContext";
import type { DrawnPoi } from "./scene";
import { backgroundOpacity, colourWithOpacity, dotShadow, labelBoxShadow, labelKind, minimalTextShadow } from "./style";
import { collapseLabelText } from "./text";

export function layoutPoi(d: DrawnPoi, ctx: Ctx, name: string, distance: string | null, category: string | undefined) {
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
