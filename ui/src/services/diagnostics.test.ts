// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { installGlobalErrorLogging } from "./diagnostics";

describe("global diagnostics", () => {
  it("logs uncaught errors and unhandled rejections with their stacks", () => {
    const target = new EventTarget() as unknown as Window;
    const log = vi.fn();
    const off = installGlobalErrorLogging(target, log);
    const err = new Error("boom");
    target.dispatchEvent(new ErrorEvent("error", { message: "boom", error: err }));
    const rejection = Object.assign(new Event("unhandledrejection"), { reason: err });
    target.dispatchEvent(rejection);
    expect(log.mock.calls).toEqual([
      ["[error]", "boom", err.stack],
      ["[unhandledrejection]", err, err.stack],
    ]);
    off();
    target.dispatchEvent(new ErrorEvent("error", { message: "later" }));
    expect(log).toHaveBeenCalledTimes(2);
  });
});
