// Text widths for labels and texts, measured by the page itself and cached.
// The page is reached through a port so the cache and the WebKit correction
// can be tested without a layout engine.
import type { TextEngine } from "./engine";

export interface MeasurePort {
  /** Width of a hidden, absolutely positioned, no-wrap span with this font. */
  spanWidth(text: string, font: string, opticalSizing: "none" | "auto"): number;
  /** Width of the text drawn on a 2D canvas with this font. */
  canvasWidth(text: string, font: string): number;
}

export const MEASURE_CACHE_LIMIT = 1000;

export interface TextMeasurer {
  measureText(text: string, font: string): number;
  svgTextWidth(text: string, font: string): number;
  /** Empties the cache and tells the subscribers to measure again. */
  fontsLoaded(): void;
  /** Called after each fonts-loaded signal; answers the unsubscriber. */
  subscribe(listener: () => void): () => void;
  /** Grows with each fonts-loaded signal, so derived values can key on it. */
  readonly generation: number;
  readonly size: number;
}

export function createTextMeasurer(port: MeasurePort, engine: TextEngine): TextMeasurer {
  const cache = new Map<string, number>();
  const listeners = new Set<() => void>();
  let generation = 0;

  const remember = (key: string, width: number) => {
    if (cache.size >= MEASURE_CACHE_LIMIT) cache.clear();
    cache.set(key, width);
    return width;
  };

  const measureText = (text: string, font: string) => {
    const key = `m\u0000${font}\u0000${text}`;
    const hit = cache.get(key);
    return hit !== undefined ? hit : remember(key, port.spanWidth(text, font, "none"));
  };

  const svgTextWidth = (text: string, font: string) => {
    if (engine !== "webkit") return measureText(text, font);
    const key = `s\u0000${font}\u0000${text}`;
    const hit = cache.get(key);
    if (hit !== undefined) return hit;
    // SVG text on WebKit advances like canvas text with optical sizing on;
    // the span with sizing off is what the export measures, so carry the
    // difference over.
    const folded = text.replace(/[ \t\n\r\f]+/g, " ").trim();
    const width = measureText(text, font) + port.canvasWidth(folded, font) - port.spanWidth(text, font, "auto");
    return remember(key, width);
  };

  return {
    measureText,
    svgTextWidth,
    fontsLoaded() {
      cache.clear();
      generation++;
      for (const l of [...listeners]) l();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    get generation() {
      return generation;
    },
    get size() {
      return cache.size;
    },
  };
}

/** The page's own measuring: one hidden span and one canvas, made on first use. */
export function domMeasurePort(doc: Document): MeasurePort {
  let span: HTMLSpanElement | null = null;
  let ctx: CanvasRenderingContext2D | null = null;
  const probe = () => {
    if (!span || !span.isConnected) {
      span = doc.createElement("span");
      const s = span.style;
      s.position = "absolute";
      s.visibility = "hidden";
      s.whiteSpace = "nowrap";
      s.left = "-10000px";
      s.top = "0";
      s.padding = "0";
      s.margin = "0";
      s.border = "0";
      span.setAttribute("aria-hidden", "true");
      doc.body.appendChild(span);
    }
    return span;
  };
  return {
    spanWidth(text, font, opticalSizing) {
      const el = probe();
      el.style.font = font;
      el.style.setProperty("font-optical-sizing", opticalSizing);
      el.textContent = text;
      return el.getBoundingClientRect().width;
    },
    canvasWidth(text, font) {
      ctx ??= doc.createElement("canvas").getContext("2d");
      if (!ctx) return 0;
      ctx.font = font;
      return ctx.measureText(text).width;
    },
  };
}

/** Empties the measurer's cache whenever the page reports that fonts finished loading. */
export function watchFontLoading(fonts: FontFaceSet, measurer: TextMeasurer): () => void {
  const onDone = () => measurer.fontsLoaded();
  fonts.addEventListener("loadingdone", onDone);
  void fonts.ready.then(onDone);
  return () => fonts.removeEventListener("loadingdone", onDone);
}
