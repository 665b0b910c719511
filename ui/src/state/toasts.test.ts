import { beforeEach, describe, expect, it } from "vitest";
import { pushToast, emptyToastQueue, dismissToast } from "../domain/toastQueue";
import { clearSlotToast, closeToast, resetToasts, setToastTimers, showSlotToast, showToast, useToasts } from "./toasts";

/** A clock the test moves by hand. */
function fakeTimers() {
  let now = 0;
  let seq = 0;
  const pending = new Map<number, { at: number; fn: () => void }>();
  return {
    setTimeout(fn: () => void, ms: number) {
      pending.set(++seq, { at: now + ms, fn });
      return seq;
    },
    clearTimeout(h: unknown) {
      pending.delete(h as number);
    },
    advance(ms: number) {
      now += ms;
      for (const [id, t] of [...pending].sort((a, b) => a[1].at - b[1].at)) {
        if (t.at <= now && pending.has(id)) {
          pending.delete(id);
          t.fn();
        }
      }
    },
  };
}

describe("toast queue", () => {
  it("queues in arrival order without duplicates", () => {
    let q = pushToast(emptyToastQueue, { text: "one" });
    q = pushToast(q, { text: "two" });
    q = pushToast(q, { text: "two" });
    q = pushToast(q, { text: "one" });
    expect(q.shown?.text).toBe("one");
    expect(q.waiting.map((t) => t.text)).toEqual(["two"]);
    q = dismissToast(q, q.shown!.id);
    expect(q.shown?.text).toBe("two");
    expect(dismissToast(q, 999)).toBe(q);
  });

  it("appends to a sticky toast: a space, or a new line once it has several lines", () => {
    let q = pushToast(emptyToastQueue, { text: "Kept.", sticky: true, tone: "warning" });
    q = pushToast(q, { text: "Also." });
    expect(q.shown).toMatchObject({ text: "Kept. Also.", sticky: true, tone: "warning" });
    q = pushToast(emptyToastQueue, { text: "Line 1\nLine 2", sticky: true });
    q = pushToast(q, { text: "More." });
    expect(q.shown?.text).toBe("Line 1\nLine 2\nMore.");
    expect(q.waiting).toEqual([]);
  });
});

describe("toast timers", () => {
  let clock: ReturnType<typeof fakeTimers>;
  beforeEach(() => {
    clock = fakeTimers();
    setToastTimers(clock);
    resetToasts();
  });

  it("closes a plain toast after 12 s and shows the next, which gets its own 12 s", () => {
    showToast("first");
    clock.advance(5000);
    showToast("second");
    clock.advance(6999);
    expect(useToasts.getState().shown?.text).toBe("first");
    clock.advance(1);
    expect(useToasts.getState().shown?.text).toBe("second");
    clock.advance(11_999);
    expect(useToasts.getState().shown?.text).toBe("second");
    clock.advance(1);
    expect(useToasts.getState().shown).toBeNull();
  });

  it("keeps a sticky toast until dismissed", () => {
    showToast({ text: "sticky", sticky: true });
    clock.advance(60_000);
    expect(useToasts.getState().shown?.text).toBe("sticky");
    closeToast(useToasts.getState().shown!.id);
    expect(useToasts.getState().shown).toBeNull();
  });

  it("slot toasts close after their own time; a newer one restarts it", () => {
    showSlotToast("calibration", "bad point", 6000);
    clock.advance(3000);
    showSlotToast("calibration", "hint", 12_000);
    clock.advance(6000);
    expect(useToasts.getState().calibration?.text).toBe("hint");
    clock.advance(6000);
    expect(useToasts.getState().calibration).toBeNull();
    showSlotToast("georef", "aligned", 8000);
    clearSlotToast("georef");
    expect(useToasts.getState().georef).toBeNull();
  });
});
