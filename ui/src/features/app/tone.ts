// Wires the tone preview: the shown photo's adjustments and picture feed the
// scheduler, whose worker computes the preview off the page's main thread;
// the "\" key shows the unedited picture while held.
import type { ActionRegistry } from "../../actions/registry";
import { convertFileSrc } from "../../shell";
import { usePhotos, photoByPath } from "../../state/photos";
import { useProject } from "../../state/project";
import { useCanvasZoom } from "../../state/canvasZoom";
import { keepToneBitmap, setBeforeHeld, showTonePreview, useTonePreview } from "../../state/tonePreview";
import { tonePreviewSource } from "../canvas";
import { createTonePreviewScheduler, createToneWorkerPorts } from "../edit-image";
import type { AppContext } from "./bootstrap";

export function registerBeforeKey(registry: ActionRegistry, target: Window = window): () => void {
  const release = (e: KeyboardEvent) => {
    if (e.code === "Backslash") setBeforeHeld(false);
  };
  const lost = () => setBeforeHeld(false);
  target.addEventListener("keyup", release);
  target.addEventListener("blur", lost);
  const unregister = registry.register({
    id: "edit.before",
    label: "Show the unedited picture",
    hint: "Hold \\ for before",
    keys: [{ code: "Backslash" }],
    run: () => setBeforeHeld(true),
  });
  return () => {
    unregister();
    target.removeEventListener("keyup", release);
    target.removeEventListener("blur", lost);
    setBeforeHeld(false);
  };
}

export function startTone(ctx: AppContext, registry: ActionRegistry): () => void {
  // The first preview is made at the size the canvas shows the photo (at 100 %).
  const worker = createToneWorkerPorts(() => {
    const fit = useCanvasZoom.getState().frame?.fit;
    return fit ? Math.max(fit.width, fit.height) * (window.devicePixelRatio || 1) : 0;
  });
  const scheduler = createTonePreviewScheduler({
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    clearTimeout: (h) => window.clearTimeout(h as number),
    load: worker.load,
    process: worker.process,
    discard: (url) => URL.revokeObjectURL(url),
    quick: (source, adjustments) => worker.quick(source, adjustments).then(keepToneBitmap),
    release: worker.release,
    show: showTonePreview,
    log: (...a) => console.error(...a),
  });
  const wish = () => {
    const p = useProject.getState();
    const path = p.shown;
    const edits = path === null ? undefined : p.edits[path];
    const source = tonePreviewSource({ photo: photoByPath(path), editedBase: edits?.editedBase, assetUrl: convertFileSrc });
    scheduler.update({ path, adjustments: edits?.adjustments, source, before: useTonePreview.getState().before });
    // With the Edit image tab open the shown photo's picture is made ready for a first change.
    scheduler.prepare(p.activeTab === "edit" && path !== null && source ? { path, source } : null);
  };
  wish();
  const stops = [
    useProject.subscribe(wish),
    usePhotos.subscribe(wish),
    useTonePreview.subscribe((s, prev) => s.before !== prev.before && wish()),
    registerBeforeKey(registry),
  ];
  if (ctx.testBuild) {
    const hooks = window.__velmorantTest;
    if (hooks) {
      hooks.stores.tonePreview = useTonePreview as never;
      hooks.tone = Object.freeze({
        timings: () => worker.timings(),
        /** Tones RGBA bytes in the worker (for timing the arithmetic alone). */
        toneBytes: (bytes: Uint8ClampedArray, adjustments: never) =>
          worker.toneBytes(bytes.slice().buffer, adjustments).then((b) => new Uint8ClampedArray(b)),
      });
    }
  }
  return () => {
    stops.forEach((s) => s());
    scheduler.dispose();
    worker.terminate();
    showTonePreview(null);
  };
}
