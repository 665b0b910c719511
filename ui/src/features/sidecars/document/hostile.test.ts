// Documents the page could read but never write back: nesting past the
// reader's limit, foreign values whose indent would multiply them, and a
// sidecar of 50 MB. Each is either refused on reading (and so never
// overwritten) or written back no larger than twice what was read.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { harness } from "../persistence/testHarness";
import { MAX_JSON_DEPTH, parseJson } from "./json";
import { MAX_POIS, parseSidecar } from "./parse";
import { serializeSidecar } from "./serialize";

/** A valid document whose `edit` holds `extra` (JSON text) under an unknown key. */
export function sidecarWith(extra: string, key = "fromANewerVersion"): string {
  return (
    '{"meta":{"schemaVersion":2,"appVersion":"desktop/9.0.0","createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"2026-01-01T00:00:00.000Z"},' +
    '"source":{"fileName":"a.jpg"},' +
    '"edit":{"anchor":null,"calibration":null,"fineTune":null,"pois":[],"poiOffsets":{},"poiBaseOffsets":{},"enabledPoiIds":[],' +
    `"anchorLabelOffset":null,"boundary":null,"rating":3,"adjustments":null,"crop":null,"labelStyle":null,"anchorStyle":null,"${key}":${extra}}}`
  );
}

/** `levels` nested containers, alternating objects and arrays. */
export const nested = (levels: number) => {
  let open = "";
  let close = "";
  for (let i = 0; i < levels; i++) {
    open += i % 2 ? "[" : '{"k":';
    close = (i % 2 ? "]" : "}") + close;
  }
  return open + "1" + close;
};

/** About `bytes` of foreign records, compact. */
function bigForeignArray(bytes: number): string {
  const item = `{"t":1767225600000,"v":"${"x".repeat(80)}","p":[1.5,2.5]}`;
  const n = Math.ceil(bytes / (item.length + 1));
  return `[${Array.from({ length: n }, () => item).join(",")}]`;
}

const written = (text: string) => {
  const r = parseSidecar(text);
  if (!r.ok) throw new Error(r.detail);
  return serializeSidecar(r.doc);
};

describe("the nesting limit", () => {
  it(`reads a document nested ${MAX_JSON_DEPTH} levels and refuses one level more`, () => {
    // The root is level 1 and `edit` level 2.
    expect(parseSidecar(sidecarWith(nested(MAX_JSON_DEPTH - 2))).ok).toBe(true);
    for (const text of [sidecarWith(nested(MAX_JSON_DEPTH - 1)), sidecarWith("[".repeat(MAX_JSON_DEPTH) + "]".repeat(MAX_JSON_DEPTH))]) {
      const r = parseSidecar(text);
      expect(r.ok).toBe(false);
      if (!r.ok) {
        expect(r.error).toBe("invalid-json");
        expect(r.detail).toMatch(/^Nested deeper than 512 levels '[{[]' at line 1, column \d+$/);
      }
    }
    // Plain JSON reading keeps no limit unless asked.
    expect(parseJson("[".repeat(5000) + "]".repeat(5000)).ok).toBe(true);
  });

  it.each([6000, 4000])("refuses the generated %i-deep sidecar, which the open folder then never overwrites", async (depth) => {
    const text = sidecarWith(nested(depth));
    expect(parseSidecar(text)).toMatchObject({ ok: false, error: "invalid-json" });
    vi.useFakeTimers();
    try {
      const h = harness();
      h.files.set("/f/a.jpg", text);
      const done = h.open("/f", ["a.jpg"]);
      await vi.advanceTimersByTimeAsync(600);
      await done;
      expect(h.state().unreadable.has("/f/a.jpg")).toBe(true);
      expect(h.logs.some((l) => l.includes("Failed to parse /f/a.jpg.velmor: invalid-json (Nested deeper than 512 levels"))).toBe(true);
      // A change the user does not make stays a no-op; the file is left as it is.
      await h.engine.flushAll();
      expect(h.saves()).toEqual([]);
      expect(h.files.get("/f/a.jpg")).toBe(text);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("writing foreign values back", () => {
  it("writes a deeply nested foreign value compactly, a shallow one indented, each within twice its size", () => {
    const deep = sidecarWith(`[${Array.from({ length: 20 }, () => nested(500)).join(",")}]`);
    const out = written(deep);
    expect(out.length).toBeLessThanOrEqual(2 * deep.length);
    // Indented, the same value would be about 20 * 500^2 characters.
    expect(out).toContain(`"fromANewerVersion": [${nested(500)},`);
    expect(written(out)).toBe(out);

    const shallow = written(sidecarWith('{"a":[1,2],"b":{"c":"d"}}'));
    expect(shallow).toContain('\n    "fromANewerVersion": {\n      "a": [\n        1,\n        2\n      ],\n      "b": {\n        "c": "d"\n      }\n    }\n  }\n}');
    // The value is the same either way.
    const again = parseSidecar(out);
    expect(again.ok && again.doc.passThrough?.edit?.[0]?.[1]).toEqual(parseSidecar(deep).ok ? (JSON.parse(deep) as { edit: Record<string, unknown> }).edit.fromANewerVersion : null);
  });

  it("reads and writes back a generated 50 MB sidecar no larger than twice its input", () => {
    const text = sidecarWith(bigForeignArray(50_000_000));
    expect(text.length).toBeGreaterThan(50_000_000);
    const out = written(text);
    expect(out.length).toBeLessThanOrEqual(2 * text.length);
    expect(out.length).toBeLessThan(64 * 1024 * 1024);
  }, 120_000);
});

/** A document listing `n` POIs, all shown on the photo (the generator of the 100,000-POI case). */
export function sidecarWithPois(n: number): string {
  const pois = Array.from({ length: n }, (_, i) => ({ id: `p${i}`, name: `Place ${i}`, lat: 47 + (i % 1000) / 1e4, lon: 8 + Math.floor(i / 1000) / 1e4, address: `Street ${i}` }));
  return sidecarWith(JSON.stringify(pois), "pois").replace('"pois":[],', "").replace('"enabledPoiIds":[]', `"enabledPoiIds":${JSON.stringify(pois.map((p) => p.id))}`);
}

describe("the POI limit", () => {
  it(`reads ${MAX_POIS} POIs and refuses more; the folder shows a notice and leaves the file as it is`, async () => {
    const most = parseSidecar(sidecarWithPois(MAX_POIS));
    expect(most.ok && most.doc.edit.pois.length).toBe(MAX_POIS);
    for (const n of [MAX_POIS + 1, 100_000]) {
      expect(parseSidecar(sidecarWithPois(n))).toEqual({
        ok: false,
        error: "too-many-pois",
        detail: `The document lists ${n} POIs; at most 5000 are read.`,
      });
    }
    vi.useFakeTimers();
    try {
      const h = harness();
      const text = sidecarWithPois(100_000);
      h.files.set("/f/a.jpg", text);
      h.files.set("/f/b.jpg", "{");
      const done = h.open("/f", ["a.jpg", "b.jpg"]);
      await vi.advanceTimersByTimeAsync(600);
      await done;
      expect(h.notices.map((n) => n.text)).toEqual([
        "a.jpg lists more than 5,000 POIs, more than Velmorant can show in one photo. Its saved edits are not shown and were left as they are; editing this photo will replace them. " +
          "b.jpg has saved edits that could not be read. They are not shown and were left as they are; editing this photo will replace them.",
      ]);
      expect(h.m.pois).toEqual([]);
      await h.engine.flushAll();
      expect(h.files.get("/f/a.jpg")).toBe(text);
    } finally {
      vi.useRealTimers();
    }
  });
});

beforeEach(() => vi.useRealTimers());
afterEach(() => vi.useRealTimers());
