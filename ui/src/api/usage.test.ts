// @vitest-environment node
// Usage events reach a loopback analytics endpoint only after the session
// starts, and only with a project key.
import { describe, expect, it } from "vitest";
import { LoopbackService } from "../testing/loopback";
import { httpAnalyticsTransport, UsageClient } from "./usage";
import { LocalSessionAccount } from "./account";

describe("usage client", () => {
  it("drops events before start and without a key; identifies the user with the version properties", async () => {
    const svc = await new LoopbackService().route("POST", "/capture", () => ({ status: 200, body: {} })).start();
    const transport = httpAnalyticsTransport(`${svc.origin}/capture`, fetch);
    const noKey = new UsageClient(null, transport);
    noKey.start("1.4.7", { id: "u1", email: null });
    noKey.send({ name: "label_added", props: { kind: "poi", sample: false } });
    const client = new UsageClient("phc_test", transport);
    client.send({ name: "label_added", props: { kind: "custom", sample: false } }); // before start
    client.start(null, { id: "u1", email: null });
    client.send({ name: "image_exported", props: { format: "jpeg", isFirstExport: true, batchSize: 2, poiCount: 5 } });
    await expect.poll(() => svc.log.length, { timeout: 10_000 }).toBe(2);
    const [identify, event] = svc.log.map((r) => r.body as { event: string; distinct_id: string; properties: Record<string, unknown> });
    expect(identify).toMatchObject({ event: "$identify", distinct_id: "u1", properties: { $set: { email: "" } } });
    expect(event).toMatchObject({
      event: "image_exported",
      distinct_id: "u1",
      properties: { platform: "desktop", environment: "production", app_version: "unknown", batchSize: 2 },
    });
    await svc.stop();
  });

  it("the local session counts as signed in without a token", async () => {
    const a = new LocalSessionAccount();
    expect([a.isLoaded(), a.isSignedIn(), await a.getToken()]).toEqual([true, true, null]);
  });
});
