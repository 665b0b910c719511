// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { sayInAiTab, useAiMessage } from "./tabMessage";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("the AI tab's message line", () => {
  it("clears 7 s after the last message", () => {
    sayInAiTab("first");
    vi.advanceTimersByTime(5_000);
    sayInAiTab("second");
    vi.advanceTimersByTime(6_999);
    expect(useAiMessage.getState().text).toBe("second");
    vi.advanceTimersByTime(1);
    expect(useAiMessage.getState().text).toBeNull();
  });
});
