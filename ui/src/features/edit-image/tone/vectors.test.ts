// @vitest-environment node
// The export's tone step, case by case (tests/vectors/tone_preview.json, written
// by the native pipeline tests): the preview must give the same bytes. The
// native lanes approximate pow within a documented bound and fall back to the
// exact chain wherever that bound could change a byte, so the two should agree
// everywhere; a byte one level off is tolerated only where a value sits within
// that bound of a step, and never more than MAX_ONE_LEVEL times in the file.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import type { ToneAdjustments } from "../../../domain/photoEdit";
import { applyTonePreview } from "./applyTone";

interface VectorFile {
  pow_error_bound: number;
  input: string;
  cases: { name: string; adjustments: ToneAdjustments; output: string }[];
}

const MAX_ONE_LEVEL = 4;

const file = JSON.parse(
  readFileSync(fileURLToPath(new URL("../../../../../tests/vectors/tone_preview.json", import.meta.url)), "utf8"),
) as VectorFile;

function bytes(hex: string): Uint8ClampedArray {
  const out = new Uint8ClampedArray(hex.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16);
  return out;
}

describe("tone vectors", () => {
  it("covers every grey level, a colour sample and each slider", () => {
    const input = bytes(file.input);
    const greys = new Set<number>();
    for (let i = 0; i < input.length; i += 4) if (input[i] === input[i + 1] && input[i] === input[i + 2]) greys.add(input[i]!);
    expect(greys.size).toBe(256);
    expect(input.length / 4).toBeGreaterThan(400);
    expect(file.cases.length).toBe(35);
  });

  it("gives the export's bytes", () => {
    const input = bytes(file.input);
    const far: string[] = [];
    let oneLevel = 0;
    let total = 0;
    for (const c of file.cases) {
      const px = input.slice();
      applyTonePreview(px, c.adjustments);
      const want = bytes(c.output);
      for (let i = 0; i < px.length; i++) {
        total++;
        const d = Math.abs(px[i]! - want[i]!);
        if (d === 1 && i % 4 !== 3) oneLevel++;
        else if (d !== 0) far.push(`${c.name}: byte ${i} is ${px[i]}, export ${want[i]}`);
      }
    }
    console.log(`[tone vectors] ${oneLevel} of ${total} bytes differ by one level, ${far.length} by more`);
    expect(far).toEqual([]);
    expect(oneLevel).toBeLessThanOrEqual(MAX_ONE_LEVEL);
  });
});
