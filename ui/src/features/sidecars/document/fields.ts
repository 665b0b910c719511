// The field rule every record of a document is read by, and the type tests.
//
// A field that passes its test is kept. An absent optional field stays absent
// (or takes its default silently). Otherwise the field's dotted path is listed
// as invalid and: a field with a fallback takes a fresh copy of it, a required
// field without one rejects the whole record, an optional one is removed.
import { copyRecord, hasOwn, keysOf, put, removeKey, type JsonRecord } from "./json";
import type { Entries } from "./types";

export type Test = (v: unknown) => boolean;

export const isNum = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
export const isStr = (v: unknown): v is string => typeof v === "string";
export const isBool = (v: unknown): v is boolean => typeof v === "boolean";
export const isArr = (v: unknown): v is unknown[] => Array.isArray(v);
export const isObj = (v: unknown): v is JsonRecord => typeof v === "object" && v !== null && !Array.isArray(v);
export const isPoint = (v: unknown): boolean => isObj(v) && isNum(v.x) && isNum(v.y);
export const isInt = (v: unknown): v is number => isNum(v) && Number.isInteger(v);
export const nullOr =
  (t: Test): Test =>
  (v) =>
    v === null || t(v);
export const oneOf =
  (...values: readonly unknown[]): Test =>
  (v) =>
    values.includes(v);
export const between =
  (lo: number, hi: number): Test =>
  (v) =>
    isNum(v) && v >= lo && v <= hi;
export const arrayOf =
  (t: Test): Test =>
  (v) =>
    isArr(v) && v.every(t);
export const valuesOf =
  (t: Test): Test =>
  (v) =>
    isObj(v) && Object.keys(v).every((k) => t(v[k]));

export interface Field {
  key: string;
  test: Test;
  required?: boolean;
  /** Fresh value for a field that failed (and, when `silent`, for an absent one). */
  fallback?: () => unknown;
  /** Absent takes the fallback without a report ("default"). */
  silent?: boolean;
}

export const req = (key: string, test: Test, fallback?: () => unknown): Field => ({ key, test, required: true, fallback });
export const opt = (key: string, test: Test, fallback?: () => unknown): Field => ({ key, test, fallback });
export const def = (key: string, test: Test, fallback: () => unknown): Field => ({ key, test, fallback, silent: true });

/** The two lists a read collects: invalid and unknown dotted paths. */
export class Findings {
  readonly invalid: string[] = [];
  readonly unknown: string[] = [];
}

/**
 * Applies the field rule to a copy of `raw` (key order kept; a replaced value
 * stays at its place, a filled one goes last). Null when the record is rejected.
 */
export function checkFields(raw: JsonRecord, path: string, fields: readonly Field[], found: Findings): JsonRecord | null {
  const out = copyRecord(raw);
  for (const f of fields) {
    const present = hasOwn(out, f.key);
    if (present && f.test(out[f.key])) continue;
    if (!present && !f.required) {
      if (f.silent && f.fallback) put(out, f.key, f.fallback());
      continue;
    }
    found.invalid.push(`${path}.${f.key}`);
    if (f.fallback) put(out, f.key, f.fallback());
    else if (f.required) return null;
    else removeKey(out, f.key);
  }
  return out;
}

/** Lists the keys of `rec` that `known` lacks as unknown; they stay in the record. */
export function reportUnknown(rec: object, path: string, known: ReadonlySet<string>, found: Findings): void {
  for (const k of keysOf(rec)) if (!known.has(k)) found.unknown.push(`${path}.${k}`);
}

/** Takes the keys `known` lacks out of `raw`, in document order. */
export function unknownEntries(raw: object, known: ReadonlySet<string>): Entries {
  const out: (readonly [string, unknown])[] = [];
  for (const k of keysOf(raw)) if (!known.has(k)) out.push([k, (raw as JsonRecord)[k]]);
  return out;
}

export function keySet(fields: readonly Field[], ...more: string[]): ReadonlySet<string> {
  return new Set([...fields.map((f) => f.key), ...more]);
}
