// The boundary's texts and the free texts, drawn as SVG text over the photo.
import type { PhotoEditState, Point } from "../../domain/photoEdit";
import { readColour } from "../../domain/styles";
import { cssFont, labelFont } from "./fonts";
import { textBackground } from "./geometry";
import type { Ctx } from "./overlayContext";
import { boundaryClosed, textDrawn } from "./scene";
import { boundaryScale } from "./view";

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

export function Texts(props: { state: PhotoEditState; ctx: Ctx; svgMeasure: (text: string, font: string) => number }) {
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
