import { describe, expect, it, vi } from "vitest";
import { useWalkthrough } from "../onboarding";
import { considerAfterWalkthrough } from "./origin";

describe("the folder question and the walkthrough", () => {
  it("is looked at again once the walkthrough closes, not on its other steps", () => {
    useWalkthrough.setState({ stage: "closed" });
    const consider = vi.fn();
    const stop = considerAfterWalkthrough(consider);
    useWalkthrough.setState({ stage: "info" });
    useWalkthrough.setState({ stage: "style" });
    expect(consider).not.toHaveBeenCalled();
    useWalkthrough.setState({ stage: "closed" });
    expect(consider).toHaveBeenCalledTimes(1);
    stop();
  });
});
