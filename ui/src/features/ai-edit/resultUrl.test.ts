// @vitest-environment node
import { describe, expect, it } from "vitest";
import { resultUrlAllowed } from "./resultUrl";

describe("edited image addresses", () => {
  const prod = "https://edits.velmorant.app";
  const loop = "http://127.0.0.1:4100";
  it.each([
    ["https on the storage host", prod, false, "https://edits.velmorant.app/r/abc.jpg?sig=1", true],
    ["plain http on the storage host", prod, false, "http://edits.velmorant.app/r/abc.jpg", false],
    ["another host", prod, false, "https://evil.example/r/abc.jpg", false],
    ["a look-alike host", prod, false, "https://edits.velmorant.app.evil.example/r.jpg", false],
    ["another port", prod, false, "https://edits.velmorant.app:8443/r.jpg", false],
    ["credentials in the address", prod, false, "https://user:pw@edits.velmorant.app/r.jpg", false],
    ["not an address", prod, false, "edits.velmorant.app/r.jpg", false],
    ["loopback stand-in in a test build", loop, true, "http://127.0.0.1:4100/r/abc.jpg", true],
    ["loopback stand-in in a release build", loop, false, "http://127.0.0.1:4100/r/abc.jpg", false],
    ["another loopback port in a test build", loop, true, "http://127.0.0.1:4999/r/abc.jpg", false],
  ])("%s", (_, host, testBuild, url, ok) => {
    expect(resultUrlAllowed(url, host, testBuild)).toBe(ok);
  });
});
