// @vitest-environment node
// Which hosts the interface talks to: the production settings, and the
// loopback stand-ins that only test builds accept.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { EDIT_STORAGE_HOST, PRODUCTION_HOSTS, resolveHosts } from "./hosts";
import probeHosts from "./probe-hosts.json";

const storage = (value: unknown) => ({
  getItem: (k: string) => (k === "velmorant_test_hosts" ? JSON.stringify(value) : null),
  setItem: () => {},
  removeItem: () => {},
});

describe("hosts", () => {
  it("probes the shared setting's hosts, over https", () => {
    expect(PRODUCTION_HOSTS.probe).toEqual(probeHosts);
    expect(PRODUCTION_HOSTS.probe.first).toMatch(/^https:\/\/[a-z0-9.-]+$/);
    expect(PRODUCTION_HOSTS.probe.second).toMatch(/^https:\/\/[a-z0-9.-]+$/);
  });

  const loopback = { probe1: "http://127.0.0.1:4001", probe2: "http://127.0.0.1:4002", probePeriodMs: 300 };
  it.each([
    ["a release build ignores the stand-ins", false, loopback, PRODUCTION_HOSTS.probe, 60_000],
    ["a test build takes loopback stand-ins", true, loopback, { first: loopback.probe1, second: loopback.probe2 }, 300],
    [
      "a test build ignores hosts that are not loopback",
      true,
      { probe1: "https://example.org", probe2: "http://127.0.0.1.evil.test:1", probePeriodMs: 300 },
      PRODUCTION_HOSTS.probe,
      300,
    ],
    ["a period under 100 ms is ignored", true, { probePeriodMs: 5 }, PRODUCTION_HOSTS.probe, 60_000],
    ["stored text that is not an object is ignored", true, "probe1", PRODUCTION_HOSTS.probe, 60_000],
  ])("%s", (_, testBuild, stored, probe, period) => {
    const h = resolveHosts(testBuild, storage(stored));
    expect(h.probe).toEqual(probe);
    expect(h.probePeriodMs).toBe(period);
  });

  it("never changes the production record", () => {
    resolveHosts(true, storage(loopback));
    expect(PRODUCTION_HOSTS.probe).toEqual(probeHosts);
  });

  it("downloads edited images only from the host the native page policy allows", () => {
    const config = readFileSync(new URL("../../../src/shell/config.cpp", import.meta.url), "utf8");
    const native = /kEditStorageHost\s*=\s*"([^"]+)"/.exec(config)?.[1];
    expect(EDIT_STORAGE_HOST).toBe(native);
    expect(PRODUCTION_HOSTS.editStorage).toBe(native);
  });

  it.each([
    ["a test build takes a loopback edit storage", true, { editStorage: "http://127.0.0.1:4100" }, "http://127.0.0.1:4100"],
    ["a release build keeps its own", false, { editStorage: "http://127.0.0.1:4100" }, EDIT_STORAGE_HOST],
    ["a remote stand-in is ignored", true, { editStorage: "https://evil.example" }, EDIT_STORAGE_HOST],
  ])("%s", (_, testBuild, stored, expected) => {
    expect(resolveHosts(testBuild, storage(stored)).editStorage).toBe(expected);
  });

  const sink = { analyticsEndpoint: "http://127.0.0.1:4200/capture", analyticsKey: "test-key" };
  it.each([
    ["a test build sends usage events to a loopback sink", true, sink, { endpoint: sink.analyticsEndpoint, key: "test-key" }],
    ["a release build keeps them local", false, sink, null],
    ["a remote sink is ignored", true, { ...sink, analyticsEndpoint: "https://events.example" }, null],
    ["a sink without a key is ignored", true, { analyticsEndpoint: sink.analyticsEndpoint }, null],
  ])("%s", (_, testBuild, stored, expected) => {
    expect(resolveHosts(testBuild, storage(stored)).analytics).toEqual(expected);
  });
});
