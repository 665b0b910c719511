import { describe, expect, it } from "vitest";
import type { Box } from "./geometry";
import { REMEASURE_MS, trackTarget } from "./tracker";

function fakeClock() {
  let now = 0;
  const timers: { fn: () => void; every: number; next: number }[] = [];
  return {
    setInterval: (fn: () => void, every: number) => timers.push({ fn, every, next: now + every }) - 1,
    clearInterval: (h: unknown) => void timers.splice(h as number, 1),
    advance(ms: number) {
      const end = now + ms;
      for (;;) {
        const due = timers.filter((t) => t.next <= end).sort((a, b) => a.next - b.next)[0];
        if (!due) break;
        now = due.next;
        due.next += due.every;
        due.fn();
      }
      now = end;
    },
    pending: () => timers.length,
  };
}

describe("target tracking", () => {
  it("reports the target at once, then only moves of half a pixel or more, every 200 ms and on resize", () => {
    const clock = fakeClock();
    let rect: Box | null = { left: 100, top: 100, width: 50, height: 20 };
    let resize = () => {};
    const seen: (Box | null)[] = [];
    const stop = trackTarget({
      measure: () => rect,
      setInterval: clock.setInterval,
      clearInterval: clock.clearInterval,
      onResize: (fn) => ((resize = fn), () => (resize = () => {})),
      changed: (b) => seen.push(b),
    });
    expect(seen).toEqual([null, { left: 100, top: 100, width: 50, height: 20 }]);

    rect = { left: 100.4, top: 100, width: 50, height: 20 };
    clock.advance(REMEASURE_MS);
    expect(seen).toHaveLength(2);

    rect = { left: 101, top: 100, width: 50, height: 20 };
    clock.advance(REMEASURE_MS - 1);
    expect(seen).toHaveLength(2);
    clock.advance(1);
    expect(seen.at(-1)).toEqual(rect);

    rect = { left: 101, top: 300, width: 50, height: 20 };
    resize();
    expect(seen.at(-1)).toEqual(rect);

    rect = null;
    clock.advance(REMEASURE_MS);
    expect(seen.at(-1)).toBeNull();

    stop();
    expect(clock.pending()).toBe(0);
    rect = { left: 0, top: 0, width: 1, height: 1 };
    resize();
    expect(seen.at(-1)).toBeNull();
  });
});
