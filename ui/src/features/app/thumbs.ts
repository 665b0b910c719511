// Wires the filmstrip's edited thumbnails: the scheduler with its renderer
// and pixel worker, drawn again when edits or pictures change, the shown
// photo first, everything dropped when another folder opens; and, in test
// builds, a probe of what it did.
import { convertFileSrc } from "../../shell";
import { createPixelStage, createThumbnailRenderer, createThumbnailScheduler, thumbnailEditOf } from "../edit-image";
import { useEditedThumbnailSource } from "../../state/editedThumbnails";
import { photoByPath, usePhotos } from "../../state/photos";
import { editsOf, useProject } from "../../state/project";
import type { AppContext } from "./bootstrap";

export function startEditedThumbnails(ctx: AppContext): () => void {
  const log = (...a: unknown[]) => console.error(...a);
  const stage = createPixelStage(log);
  const stats = { renders: 0, failures: 0, ms: [] as number[], lastDone: 0, steps: {} as Record<string, number[]> };
  const renderer = createThumbnailRenderer({
    pixels: (job) => stage.run(job),
    decode: (src) => stage.decode(src),
    trace: ctx.testBuild ? (step, ms) => void (stats.steps[step] ??= []).push(ms) : undefined,
  });
  const idle = typeof window.requestIdleCallback === "function" ? window.requestIdleCallback.bind(window) : undefined;
  const scheduler = createThumbnailScheduler({
    render: async (edit, box) => {
      const t0 = performance.now();
      try {
        return await renderer.render(edit, box);
      } catch (e) {
        stats.failures++;
        throw e;
      } finally {
        stats.renders++;
        stats.lastDone = performance.now();
        stats.ms.push(stats.lastDone - t0);
      }
    },
    editOf: (path) => thumbnailEditOf(photoByPath(path), editsOf(path), convertFileSrc),
    now: () => performance.now(),
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    clearTimeout: (h) => window.clearTimeout(h as number),
    requestIdleCallback: idle ? (fn, opts) => idle(fn, opts) : undefined,
    createObjectURL: (b) => URL.createObjectURL(b),
    revokeObjectURL: (u) => URL.revokeObjectURL(u),
    log,
  });
  useEditedThumbnailSource.setState({ source: scheduler });
  scheduler.setPriority(useProject.getState().shown);
  const stops = [
    useProject.subscribe((s, prev) => {
      if (s.folder !== prev.folder) scheduler.reset();
      if (s.edits !== prev.edits) scheduler.invalidate();
      if (s.shown !== prev.shown || s.folder !== prev.folder) scheduler.setPriority(s.shown);
    }),
    usePhotos.subscribe((s, prev) => {
      if (s.folderLoad !== prev.folderLoad) scheduler.reset();
      else if (s.photos !== prev.photos) scheduler.invalidate();
    }),
  ];
  if (ctx.testBuild) {
    const hooks = (window as unknown as { __velmorantTest?: Record<string, unknown> }).__velmorantTest;
    if (hooks)
      hooks.thumbs = Object.freeze({
        liveUrls: () => scheduler.liveUrls(),
        idleCallback: idle !== undefined,
        stats: () => JSON.parse(JSON.stringify(stats)) as typeof stats,
        clearStats: () => Object.assign(stats, { renders: 0, failures: 0, ms: [], lastDone: 0, steps: {} }),
        /** The photo's edited thumbnail drawn for a box of its own (an object URL the caller revokes). */
        renderAt: async (path: string, w: number, h: number) => {
          const edit = thumbnailEditOf(photoByPath(path), editsOf(path), convertFileSrc);
          return edit ? URL.createObjectURL(await renderer.render(edit, { w, h })) : null;
        },
      });
  }
  return () => {
    stops.forEach((s) => s());
    scheduler.reset();
    stage.stop();
    if (useEditedThumbnailSource.getState().source === scheduler) useEditedThumbnailSource.setState({ source: null });
  };
}
