import { describe, expect, it, vi } from "vitest";
import { FOCUS_POLL_MS, whenFree, type FocusWatchPorts } from "./focusWatch";

function ports(busy: () => boolean) {
  const target = new EventTarget();
  let tick: (() => void) | null = null;
  const later: (() => void)[] = [];
  const p: FocusWatchPorts = {
    busy,
    setInterval: (fn, ms) => {
      expect(ms).toBe(FOCUS_POLL_MS);
      tick = fn;
      return 1;
    },
    clearInterval: () => (tick = null),
    setTimeout: (fn) => later.push(fn),
    target: target as unknown as FocusWatchPorts["target"],
  };
  return { p, target, tick: () => tick?.(), runLater: () => later.splice(0).forEach((f) => f()), stopped: () => tick === null };
}

describe("whenFree", () => {
  it("goes at once when nothing is busy", () => {
    const w = ports(() => false);
    const onFree = vi.fn();
    whenFree(w.p, onFree);
    expect(onFree).toHaveBeenCalledTimes(1);
    expect(w.stopped()).toBe(true);
  });

  it("waits while the user types, looking on focus changes and on the clock, and goes once", () => {
    let busy = true;
    const w = ports(() => busy);
    const onFree = vi.fn();
    whenFree(w.p, onFree);
    w.tick();
    w.target.dispatchEvent(new Event("focusout"));
    w.runLater();
    expect(onFree).not.toHaveBeenCalled();
    busy = false;
    w.target.dispatchEvent(new Event("focusout"));
    // Not before the focus has settled.
    expect(onFree).not.toHaveBeenCalled();
    w.runLater();
    w.tick();
    w.target.dispatchEvent(new Event("focusin"));
    expect(onFree).toHaveBeenCalledTimes(1);
    expect(w.stopped()).toBe(true);
  });

  it("stops watching when the question is dropped", () => {
    const w = ports(() => true);
    const onFree = vi.fn();
    const stop = whenFree(w.p, onFree);
    stop();
    expect(w.stopped()).toBe(true);
  });
});
