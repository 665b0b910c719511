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
  /** Called after each width taken from the page rather than the cache; answers the unsubscriber. */
  subscribeMeasured(listener: () => void): () => void;
  /** Grows with each fonts-loaded signal, so derived values can key on it. */
  readonly generation: number;
  readonly size: number;
}

export function createTextMeasurer(port: MeasurePort, engine: TextEngine): TextMeasurer {
  const cache = new Map<string, number>();
  const listeners = new Set<() => void>();
  const measured = new Set<() => void>();
  let generation = 0;

  const remember = (key: string, width: number) => {
    if (cache.size >= MEASURE_CACHE_LIMIT) cache.clear();
    cache.set(key, width);
    for (const l of [...measured]) l();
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
    subscribeMeasured(listener) {
      measured.add(listener);
      return () => measured.delete(listener);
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

/** What the font watch reads of the page's font set (`document.fonts`). */
export interface FontSet extends Iterable<FontFace> {
  readonly status: FontFaceSetLoadStatus;
  readonly ready: Promise<unknown>;
  add(face: FontFace): unknown;
  addEventListener(type: "loading" | "loadingdone" | "loadingerror", listener: () => void): void;
  removeEventListener(type: "loading" | "loadingdone" | "loadingerror", listener: () => void): void;
}

export interface FontWatch {
  /** Faces were added or replaced: measure everything again (once per task, however often called). */
  changed(): void;
  stop(): void;
}

/**
 * Empties the measurer's cache whenever a face the labels may be drawn with
 * finishes loading. WebKitGTK fires `loadingdone` only for the faces loading
 * at start, so a face that loads later is followed through its own `loaded`
 * promise: faces added to the set (its `add` is wrapped while the watch runs),
 * faces found loading after a width was taken from the page (the width was
 * then a fallback font's), and the set's `ready` promise while its status
 * says it is loading. `changed` is the way in for code that swaps faces
 * itself.
 */
export function watchFontLoading(
  fonts: FontSet,
  measurer: TextMeasurer,
  defer: (run: () => void) => void = (run) => setTimeout(run, 0),
): FontWatch {
  let stopped = false;
  // The first signal empties the cache at once; more in the same task are folded into one more.
  let quiet = false;
  let again = false;
  let readyArmed = false;
  const followed = new WeakSet<FontFace>();

  const changed = () => {
    if (stopped) return;
    if (quiet) {
      again = true;
      return;
    }
    quiet = true;
    measurer.fontsLoaded();
    defer(() => {
      quiet = false;
      if (again) {
        again = false;
        changed();
      }
    });
  };
  const follow = (face: FontFace) => {
    if (followed.has(face)) return;
    followed.add(face);
    // A face that cannot load leaves the fallback drawn, and measured, as before.
    face.loaded.then(changed, () => {});
  };
  const armReady = () => {
    if (readyArmed) return;
    readyArmed = true;
    void fonts.ready.then(() => {
      readyArmed = false;
      // A promise left over from an earlier round may answer while faces still load; their own
      // promises tell when they are done.
      if (fonts.status !== "loading") changed();
    });
  };
  const onMeasured = () => {
    if (fonts.status === "loading") armReady();
    for (const face of fonts) if (face.status === "loading") follow(face);
  };

  const add = fonts.add;
  const ownAdd = Object.prototype.hasOwnProperty.call(fonts, "add");
  const wrappedAdd = function (this: FontSet, face: FontFace) {
    const answer = add.call(this, face);
    if (face.status === "loaded") changed();
    else follow(face);
    return answer;
  };
  (fonts as { add: FontSet["add"] }).add = wrappedAdd;

  fonts.addEventListener("loadingdone", changed);
  fonts.addEventListener("loading", armReady);
  const offMeasured = measurer.subscribeMeasured(onMeasured);
  armReady();
  return {
    changed,
    stop() {
      stopped = true;
      offMeasured();
      fonts.removeEventListener("loadingdone", changed);
      fonts.removeEventListener("loading", armReady);
      if (fonts.add !== wrappedAdd) return;
      if (ownAdd) (fonts as { add: FontSet["add"] }).add = add;
      else delete (fonts as { add?: FontSet["add"] }).add;
    },
  };
}
