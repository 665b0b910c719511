// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { clickArmed, disarm, useBatchArming } from "./batchArming";

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  disarm();
  vi.useRealTimers();
});

describe("batch arming", () => {
  it("the second click on the armed transform starts; another transform re-arms", () => {
    expect(clickArmed("enhance")).toBe(false);
    expect(clickArmed("perfect_sky")).toBe(false);
    expect(useBatchArming.getState().action).toBe("perfect_sky");
    expect(clickArmed("perfect_sky")).toBe(true);
    expect(useBatchArming.getState().action).toBeNull();
  });

  it("lapses after 6 s, counted from the last arming", () => {
    clickArmed("enhance");
    vi.advanceTimersByTime(4_000);
    clickArmed("golden_hour");
    vi.advanceTimersByTime(5_999);
    expect(useBatchArming.getState().action).toBe("golden_hour");
    vi.advanceTimersByTime(1);
    expect(useBatchArming.getState().action).toBeNull();
    expect(clickArmed("golden_hour")).toBe(false);
  });
});
