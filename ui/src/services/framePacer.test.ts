// @vitest-environment node
import { describe, expect, it } from "vitest";
import { createFramePacer } from "./framePacer";

/** A clock the calls advance; frames are recorded between them. */
function harness(budget = 40) {
  let t = 0;
  const log: string[] = [];
  const pacer = createFramePacer(
    {
      now: () => t,
      nextFrame: async () => {
        log.push("frame");
      },
    },
    budget,
  );
  const call = (name: string, ms: number, fail = false) =>
    pacer.run(async () => {
      log.push(name);
      t += ms;
      if (fail) throw new Error(name);
      return name;
    });
  return { call, log, advance: (ms: number) => (t += ms) };
}

describe("frame pacer", () => {
  it("runs calls in order and yields a frame once a stretch has used the budget", async () => {
    const h = harness();
    const answers = await Promise.all(["a", "b", "c", "d", "e", "f", "g"].map((n) => h.call(n, 15)));
    expect(answers).toEqual(["a", "b", "c", "d", "e", "f", "g"]);
    // 15 ms each: three calls fit before 40 ms are spent, then a frame.
    expect(h.log).toEqual(["a", "b", "c", "frame", "d", "e", "f", "frame", "g"]);
  });

  it("a slow call gets a frame of its own; a failure does not stop the queue", async () => {
    const h = harness();
    const slow = h.call("slow", 90);
    const bad = h.call("bad", 5, true);
    const next = h.call("next", 5);
    await expect(slow).resolves.toBe("slow");
    await expect(bad).rejects.toThrow("bad");
    await expect(next).resolves.toBe("next");
    expect(h.log).toEqual(["slow", "frame", "bad", "next"]);
  });

  it("a call on an idle queue starts at once, however long ago the last stretch ended", async () => {
    const h = harness();
    await h.call("a", 30);
    h.advance(1000);
    await h.call("b", 30);
    expect(h.log).toEqual(["a", "b"]);
  });
});
