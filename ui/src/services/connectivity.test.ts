// @vitest-environment node
// The probe against two loopback probe hosts that are stopped and restarted.
import { afterEach, describe, expect, it } from "vitest";
import { fakeProbeHost } from "../testing/loopback";
import { useConnectivity } from "../state/stores";
import { probeNow, startConnectivityProbe } from "./connectivity";

let stops: (() => unknown)[] = [];
afterEach(async () => {
  for (const s of stops) await s();
  stops = [];
});

describe("connectivity probe", () => {
  it("goes offline when both hosts fail, and back online at the next probe or online event", async () => {
    const first = await fakeProbeHost().start();
    const second = await fakeProbeHost().start();
    stops.push(() => first.stop(), () => second.stop());
    const events = new EventTarget();
    const stop = startConnectivityProbe({ first: first.origin, second: second.origin }, 3_600_000, fetch, events as Window);
    stops.push(stop);
    await probeNow();
    expect(useConnectivity.getState().offline).toBe(false);
    // The first host answered, so the second was not asked.
    expect(first.log.map((r) => r.path)).toContain("/generate_204");
    expect(second.log).toEqual([]);

    await first.stop();
    expect(await probeNow()).toBe(true);
    expect(second.log.map((r) => r.path)).toEqual(["/"]);

    await second.stop();
    expect(await probeNow()).toBe(false);
    expect(useConnectivity.getState().offline).toBe(true);

    await second.start(second.port);
    events.dispatchEvent(new Event("online"));
    await expect.poll(() => useConnectivity.getState().offline, { timeout: 10_000 }).toBe(false);

    stop();
    expect(await probeNow()).toBe(true); // without a running probe the last state answers
  });
});
