import { describe, expect, it } from "vitest";
import type { FileIdentity } from "../../../platform/commands";
import { createIdentityResolver, identityOf } from "./identity";

const HEX = "a".repeat(64);
const item = (path: string, o: Partial<FileIdentity> = {}): FileIdentity => ({
  path,
  sha256: `sha256:${HEX}`,
  file_size: 10,
  modified_ms: 0,
  error: null,
  ...o,
});

/** A hashing command answered by hand, one call at a time. */
function manualHasher() {
  const calls: { paths: string[]; answer(items?: FileIdentity[]): void; fail(e: Error): void }[] = [];
  const hash = (paths: string[]) =>
    new Promise<FileIdentity[]>((ok, no) => calls.push({ paths, answer: (i) => ok(i ?? paths.map((p) => item(p))), fail: no }));
  return { calls, hash };
}
const settle = () => new Promise((r) => setTimeout(r, 0));

describe("content identity", () => {
  it.each([
    ["a valid answer", item("p", { file_size: 42, modified_ms: 1700000000000 }), { ok: true, sha256: `sha256:${HEX}`, fileSize: 42, modifiedAt: "2023-11-14T22:13:20.000Z" }],
    ["no answer", undefined, { ok: false, error: "No answer for this file" }],
    ["upper-case digits", item("p", { sha256: `sha256:${"A".repeat(64)}` }), { ok: false, error: "The file's hash is malformed" }],
    ["the item's error", item("p", { sha256: null, error: "Not a file" }), { ok: false, error: "Not a file" }],
    ["no size or time", item("p", { file_size: null, modified_ms: null }), { ok: true, sha256: `sha256:${HEX}`, fileSize: 0, modifiedAt: "" }],
  ])("converts %s", (_n, answer, expected) => {
    expect(identityOf(answer)).toEqual(expected);
  });

  it("hashes in chunks of 8, one call at a time, the foreground first, and keeps the results", async () => {
    const h = manualHasher();
    const r = createIdentityResolver(h.hash);
    const names = Array.from({ length: 12 }, (_, i) => `/f/${i}.jpg`);
    const progress: [number, number][] = [];
    const background = r.resolve(names, { priority: "background", onProgress: (d, t) => progress.push([d, t]) });
    await settle();
    expect(h.calls.map((c) => c.paths.length)).toEqual([8]);
    const shown = r.resolve(["/f/shown.jpg", "/f/10.jpg"]);
    h.calls[0]!.answer();
    await settle();
    expect(h.calls[1]!.paths).toEqual(["/f/shown.jpg", "/f/10.jpg", "/f/8.jpg", "/f/9.jpg", "/f/11.jpg"]);
    h.calls[1]!.answer([item("/f/shown.jpg", { sha256: "md5:x" }), ...["/f/10.jpg", "/f/8.jpg", "/f/9.jpg", "/f/11.jpg"].map((p) => item(p))]);
    expect((await shown).get("/f/shown.jpg")).toEqual({ ok: false, error: "The file's hash is malformed" });
    expect((await background).size).toBe(12);
    expect(progress).toEqual([[8, 12], [12, 12]]);
    // Known results answer at once, without a call.
    expect((await r.resolve(["/f/3.jpg"])).get("/f/3.jpg")?.ok).toBe(true);
    expect(h.calls.length).toBe(2);
    expect(r.known("/f/3.jpg")?.ok).toBe(true);
  });

  it("answers a cancelled request at once and drops the paths nobody else waits for", async () => {
    const h = manualHasher();
    const r = createIdentityResolver(h.hash);
    void r.resolve(Array.from({ length: 8 }, (_, i) => `/busy/${i}`));
    const ac = new AbortController();
    const mine = r.resolve(["/a", "/b"], { priority: "background", signal: ac.signal });
    const other = r.resolve(["/b"], { priority: "background" });
    ac.abort();
    expect((await mine).get("/a")).toEqual({ ok: false, error: "Cancelled" });
    h.calls[0]!.answer();
    await settle();
    expect(h.calls[1]!.paths).toEqual(["/b"]);
    h.calls[1]!.fail(new Error("pool stopped"));
    expect((await other).get("/b")).toEqual({ ok: false, error: "Could not hash the files: pool stopped" });
  });
});
