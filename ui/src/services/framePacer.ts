// Runs a stream of native calls one after another, letting the window draw a
// frame whenever the calls since the last frame have taken their share of it.
// Quick native calls run on the shell's main thread, so hundreds of them in a
// row (sidecar writes, projections) would otherwise hold up every frame until
// the last one answers.

export interface PacerPorts {
  now(): number;
  /** Resolves at the next frame (or soon after, when the window draws none). */
  nextFrame(): Promise<void>;
}

/** Milliseconds of calls after which the next one waits for a frame. */
export const FRAME_BUDGET_MS = 40;

export interface FramePacer {
  run<T>(call: () => Promise<T>): Promise<T>;
}

export function createFramePacer(ports: PacerPorts, budgetMs = FRAME_BUDGET_MS): FramePacer {
  let tail: Promise<unknown> = Promise.resolve();
  let queued = 0;
  let since = 0;
  return {
    run<T>(call: () => Promise<T>): Promise<T> {
      // A call on an idle queue starts a new stretch at once.
      if (queued++ === 0) since = ports.now();
      const result = tail.then(async () => {
        if (ports.now() - since >= budgetMs) {
          await ports.nextFrame();
          since = ports.now();
        }
        return call();
      });
      tail = result.then(
        () => void queued--,
        () => void queued--,
      );
      return result;
    },
  };
}

/** The window's next frame, or 50 ms when it draws none (hidden or minimised). */
export function windowNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const late = setTimeout(resolve, 50);
    requestAnimationFrame(() => {
      clearTimeout(late);
      resolve();
    });
  });
}

/** The one pacer the page's bulk native calls share. */
export const pagePacer: FramePacer = createFramePacer({
  now: () => performance.now(),
  nextFrame: windowNextFrame,
});
