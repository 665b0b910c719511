// @vitest-environment node
import { describe, expect, it } from "vitest";
import { KEY_ORDER, MAX_WRITTEN_LENGTH, copyRecord, keysOf, parseJson, put, recordOf, removeKey, writeJson } from "./json";
import { seeded } from "./testSupport";

const sorted = (v: unknown) => writeJson(v, { indent: "", sortKeys: true });

function hasIndexKey(v: unknown): boolean {
  if (Array.isArray(v)) return v.some(hasIndexKey);
  if (v && typeof v === "object") return Object.keys(v).some((k) => /^(0|[1-9]\d*)$/.test(k) || hasIndexKey((v as Record<string, unknown>)[k]));
  return false;
}

/** Reader and writer against the engine: same acceptance, same values, same text. */
function compareWithEngine(text: string) {
  let engine: { ok: true; value: unknown } | { ok: false } = { ok: false };
  try {
    engine = { ok: true, value: JSON.parse(text) };
  } catch {
    /* rejected */
  }
  const ours = parseJson(text);
  expect(ours.ok, text).toBe(engine.ok);
  if (!ours.ok || !engine.ok) return;
  expect(sorted(ours.value), text).toBe(sorted(engine.value));
  expect(writeJson(engine.value)).toBe(JSON.stringify(engine.value, null, 2));
  expect(writeJson(engine.value, { indent: "" })).toBe(JSON.stringify(engine.value));
  if (!hasIndexKey(engine.value)) expect(writeJson(ours.value), text).toBe(JSON.stringify(engine.value, null, 2));
}

const rnd = seeded(0x5eed);
const KEYS = ["a", "b", "name", "__proto__", "constructor", "toString", "", "é", "a b", "\u2028", "x"];
const STRINGS = ['"plain"', '"tab\\tquote\\"slash\\/"', '"\\u00e9\\u20AC"', '"\\ud83d\\ude00"', '"\\ud800 lone"', '"\\udc00"', '"😀 raw"', '"\u2028"', '""'];
const NUMBERS = ["0", "-0", "1", "-12.5", "1e3", "1E-3", "2.5e+10", "123456789012345678901234567890", "1e400", "-1e-400", "0.1", "5e-324"];

function value(depth: number): string {
  const ws = () => rnd.pick(["", "", " ", "\n", "\t", "\r\n  "]);
  const r = rnd.next();
  if (depth > 3 || r < 0.45) return rnd.pick([...STRINGS, ...NUMBERS, "true", "false", "null"]);
  if (r < 0.7) {
    const n = rnd.int(0, 4);
    return `[${ws()}${Array.from({ length: n }, () => ws() + value(depth + 1) + ws()).join(",")}]`;
  }
  const n = rnd.int(0, 5);
  const members = Array.from({ length: n }, () => `${ws()}${JSON.stringify(rnd.pick(KEYS))}${ws()}:${ws()}${value(depth + 1)}${ws()}`);
  return `{${members.join(",")}${n === 0 ? ws() : ""}}`;
}

const NEAR_MISSES = [",", "]", "}", "[", "{", ":", '"', "\\", "-", "+", ".", "e", "0", "1", "t", "n", " ", "\u0000", "\u0001", "\u00a0", "\ufeff", "\u2028", "x", "'"];

function mutate(text: string): string {
  const i = rnd.int(0, text.length);
  switch (rnd.int(0, 2)) {
    case 0:
      return text.slice(0, i) + text.slice(i + 1);
    case 1:
      return text.slice(0, i) + rnd.pick(NEAR_MISSES) + text.slice(i);
    default:
      return text.slice(0, i) + rnd.pick(NEAR_MISSES) + text.slice(i + 1);
  }
}

describe("the JSON reader accepts exactly what JSON.parse accepts", () => {
  it.each([
    "", " ", "null", " true ", "0", "-0", "01", "-", "1.", ".5", "1e", "1e+", "+1", "0x10", "Infinity", "NaN",
    '"a', '"\\x"', '"\\u12"', '"\\u12G4"', '"a\nb"', '"a\u0000"', '"a\u007f"', '"\u2028"', "[1,]", "[,1]", "{,}",
    '{"a":1,}', '{"a" 1}', "{a:1}", "{'a':1}", "[1 2]", "[]]", "\ufeff{}", "{}\u00a0", "{}\n\t\r ", "true false",
    "tru", "nul", '{"a":1}{}', "[[[]]]", '{"a":{"b":{"c":[1,{"d":null}]}}}', "1e999", '"\\/"',
  ])("%j", (text) => compareWithEngine(text));

  it("agrees on 4000 generated and mutated texts", () => {
    for (let n = 0; n < 2000; n++) {
      const text = value(0);
      compareWithEngine(text);
      let m = text;
      for (let k = rnd.int(1, 3); k > 0; k--) m = mutate(m);
      compareWithEngine(m);
    }
  });

  it("names where a text goes wrong", () => {
    expect(parseJson('{\n  "a": tru\n}')).toEqual({ ok: false, message: "Unexpected character 't' at line 2, column 8" });
    expect(parseJson('{"a": "x')).toEqual({ ok: false, message: "Unterminated string at line 1, column 9" });
    expect(parseJson('["\u0001"]')).toEqual({ ok: false, message: "Control character in string U+0001 at line 1, column 3" });
    expect(parseJson("[1,")).toEqual({ ok: false, message: "Unexpected end of input at line 1, column 4" });
  });
});

describe("document order", () => {
  it("keeps integer-like and special keys where the document has them", () => {
    const text = '{"b":1,"7":2,"__proto__":{"p":1},"constructor":3,"a":4,"10":5}';
    const r = parseJson(text);
    if (!r.ok) throw new Error(r.message);
    const o = r.value as Record<string, unknown>;
    expect(Object.getPrototypeOf(o)).toBeNull();
    expect(keysOf(o)).toEqual(["b", "7", "__proto__", "constructor", "a", "10"]);
    expect(writeJson(o, { indent: "" })).toBe(text);
    expect(({} as Record<string, unknown>).p).toBeUndefined();
  });

  it("gives a repeated key its last value at its first place, as JSON.parse does", () => {
    const text = '{"a":1,"b":2,"a":3,"7":4,"7":5}';
    const r = parseJson(text);
    if (!r.ok) throw new Error(r.message);
    expect(writeJson(r.value, { indent: "" })).toBe('{"a":3,"b":2,"7":5}');
    expect(sorted(r.value)).toBe(sorted(JSON.parse(text)));
  });

  it("keeps the order through copies, spreads, replaced values, removed and added keys", () => {
    const r = parseJson('{"x":1,"7":2,"y":3}');
    if (!r.ok) throw new Error(r.message);
    const o = r.value as Record<string, unknown>;
    expect(keysOf(copyRecord(o))).toEqual(["x", "7", "y"]);
    expect(keysOf({ ...o, x: 9 })).toEqual(["x", "7", "y"]);
    const c = copyRecord(o);
    put(c, "7", "seven");
    removeKey(c, "x");
    put(c, "__proto__", 1);
    put(c, "3", 0);
    expect(writeJson(c, { indent: "" })).toBe('{"7":"seven","y":3,"__proto__":1,"3":0}');
    expect(writeJson(recordOf([["z", 1], ["1", 2]]), { indent: "" })).toBe('{"z":1,"1":2}');
    // A record whose order the engine keeps anyway carries none.
    expect(KEY_ORDER in recordOf([["1", 1], ["a", 2]])).toBe(false);
  });
});

describe("the writer", () => {
  it("writes what JSON.stringify writes for values JSON cannot hold", () => {
    const v = {
      u: undefined,
      f: () => 1,
      s: Symbol("s"),
      n: NaN,
      i: -Infinity,
      z: -0,
      arr: [undefined, () => 1, NaN, [], {}],
      nested: { toJSON: (k: string) => `json of ${k}` },
      date: new Date(0),
      boxed: [new Number(3), new String("s"), new Boolean(false)],
      deep: { a: { b: { c: [1, [2, [3]]] } } },
      text: "quote \" backslash \\ newline \n lone \ud800 pair 😀 \u2028",
    };
    expect(writeJson(v)).toBe(JSON.stringify(v, null, 2));
    expect(writeJson(v, { indent: "\t" })).toBe(JSON.stringify(v, null, "\t"));
    expect(writeJson(undefined)).toBeUndefined();
    expect(writeJson(() => 1)).toBeUndefined();
  });

  it("refuses a cyclic value", () => {
    const a: Record<string, unknown> = { x: 1 };
    a.self = { back: a };
    expect(() => writeJson(a)).toThrow(TypeError);
    const shared = { s: 1 };
    expect(writeJson({ a: shared, b: shared }, { indent: "" })).toBe('{"a":{"s":1},"b":{"s":1}}');
  });

  it("sorts keys by UTF-16 code units for the canonical form", () => {
    const o = recordOf([["b", 1], ["a", { d: 1, c: 2 }], ["B", 3], ["10", 4], ["9", 5], ["\ud83d\ude00", 6], ["\uffff", 7]]);
    expect(writeJson(o, { indent: "", sortKeys: true })).toBe('{"10":4,"9":5,"B":3,"a":{"c":2,"d":1},"b":1,"\ud83d\ude00":6,"\uffff":7}');
  });
});

describe("deep nesting", () => {
  it("reads 100000 levels and writes them compactly without exhausting the stack", () => {
    const text = "[".repeat(100_000) + "]".repeat(100_000);
    const r = parseJson(text);
    expect(r.ok).toBe(true);
    if (r.ok) expect(writeJson(r.value, { indent: "" })).toBe(text);
  });

  it("refuses an indented text that would grow past the limit instead of taking all memory", () => {
    const r = parseJson('{"a":' + "[".repeat(20_000) + "]".repeat(20_000) + "}");
    if (!r.ok) throw new Error(r.message);
    expect(() => writeJson(r.value)).toThrow(RangeError);
    expect(MAX_WRITTEN_LENGTH).toBeGreaterThan(1 << 20);
  });
});
