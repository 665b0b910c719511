// Order-keeping JSON for sidecar documents.
//
// Documents come from other versions and other people, so every key they hold
// must come back as it was. Objects are read into null-prototype records: a key
// such as "__proto__" or "constructor" is then plain data and never reaches a
// prototype. Engines list integer-like keys ("7") before all others, so a record
// whose document order differs from that carries its order under KEY_ORDER,
// which the writer follows. The reader accepts exactly the texts JSON.parse
// accepts and gives the same values; the writer gives the same text as
// JSON.stringify(value, null, 2). Both work without recursion, so a deeply
// nested foreign value cannot exhaust the stack.

export type JsonRecord = { [key: string]: unknown };

/**
 * The document order of a record's keys, present only when the engine would
 * list them differently. Enumerable, so that `{ ...record }` keeps it.
 */
export const KEY_ORDER: unique symbol = Symbol("velmorant.keyOrder");

type Ordered = JsonRecord & { [KEY_ORDER]?: readonly string[] };

const hasOwnProperty = Object.prototype.hasOwnProperty;

export function hasOwn(o: object, key: string): boolean {
  return hasOwnProperty.call(o, key);
}

/** The record's own value for `key`, never an inherited one. */
export function own(o: object, key: string): unknown {
  return hasOwnProperty.call(o, key) ? (o as JsonRecord)[key] : undefined;
}

/** A JSON object: a non-null object that is not an array. */
export function isRecord(v: unknown): v is JsonRecord {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

export function newRecord(): JsonRecord {
  return Object.create(null) as JsonRecord;
}

function define(o: object, key: string, value: unknown): void {
  Object.defineProperty(o, key, { value, writable: true, enumerable: true, configurable: true });
}

/**
 * Sets an own data property, "__proto__" included: in place when the key
 * exists, else after the record's other keys.
 */
export function put(o: object, key: string, value: unknown): void {
  if (hasOwn(o, key)) {
    define(o, key, value);
    return;
  }
  const keys = keysOf(o);
  define(o, key, value);
  if ((o as Ordered)[KEY_ORDER] || isIndexKey(key)) {
    keys.push(key);
    delete (o as Ordered)[KEY_ORDER];
    keepOrder(o as JsonRecord, keys);
  }
}

function isIndexKey(key: string): boolean {
  const c = key.charCodeAt(0);
  if (!(c >= 0x30 && c <= 0x39) || key.length > 10) return false;
  if (!/^(?:0|[1-9][0-9]*)$/.test(key)) return false;
  return Number(key) < 4294967295;
}

/** Attaches the document order when the engine would enumerate `keys` differently. */
function keepOrder(o: JsonRecord, keys: readonly string[]): void {
  if (!keys.some(isIndexKey)) return;
  const natural = Object.keys(o);
  if (natural.every((k, i) => k === keys[i])) return;
  Object.defineProperty(o, KEY_ORDER, { value: Object.freeze(keys.slice()), writable: true, enumerable: true, configurable: true });
}

/** The record's keys in document order (own enumerable string keys). */
export function keysOf(o: object): string[] {
  const natural = Object.keys(o);
  const order = (o as Ordered)[KEY_ORDER];
  if (!order) return natural;
  const present = new Set(natural);
  const out = order.filter((k) => present.has(k));
  if (out.length === natural.length) return out;
  const listed = new Set(out);
  for (const k of natural) if (!listed.has(k)) out.push(k);
  return out;
}

/**
 * A null-prototype record holding the entries in this order; a repeated key
 * keeps its first place and takes the last value.
 */
export function recordOf(entries: Iterable<readonly [string, unknown]>): JsonRecord {
  const o = newRecord();
  const keys: string[] = [];
  for (const [k, v] of entries) {
    if (!hasOwn(o, k)) keys.push(k);
    define(o, k, v);
  }
  keepOrder(o, keys);
  return o;
}

/** A shallow copy as a null-prototype record, in the same key order. */
export function copyRecord(o: object): JsonRecord {
  return recordOf(keysOf(o).map((k) => [k, (o as JsonRecord)[k]] as const));
}

/** Removes a key (and its place in the kept order). */
export function removeKey(o: object, key: string): void {
  if (!hasOwn(o, key)) return;
  delete (o as JsonRecord)[key];
  const order = (o as Ordered)[KEY_ORDER];
  if (order) {
    Object.defineProperty(o, KEY_ORDER, {
      value: Object.freeze(order.filter((k) => k !== key)),
      writable: true,
      enumerable: true,
      configurable: true,
    });
  }
}

export type JsonParseResult = { ok: true; value: unknown } | { ok: false; message: string };

/**
 * The deepest nesting a sidecar may have. Deeper documents are unreadable: none
 * of ours comes near it, and the indented form of a value grows with the square
 * of its depth, so a deeper one could be read but never written back.
 */
export const MAX_JSON_DEPTH = 512;

const NUMBER = /-?(?:0|[1-9][0-9]*)(?:\.[0-9]+)?(?:[eE][+-]?[0-9]+)?/y;

interface ArrayFrame {
  kind: 0;
  items: unknown[];
}
interface ObjectFrame {
  kind: 1;
  record: JsonRecord;
  keys: string[];
  key: string;
}
type Frame = ArrayFrame | ObjectFrame;

class JsonSyntaxError extends Error {}

/** Reads a JSON text; never throws. `maxDepth` refuses texts nested deeper (no limit by default). */
export function parseJson(text: string, options: { maxDepth?: number } = {}): JsonParseResult {
  try {
    return { ok: true, value: new Reader(text, options.maxDepth ?? Infinity).read() };
  } catch (e) {
    if (e instanceof JsonSyntaxError) return { ok: false, message: e.message };
    return { ok: false, message: String(e instanceof Error ? e.message : e) };
  }
}

class Reader {
  private i = 0;
  constructor(
    private readonly s: string,
    private readonly maxDepth: number,
  ) {}

  read(): unknown {
    const stack: Frame[] = [];
    let value: unknown;
    for (;;) {
      // A value is expected here.
      this.skipSpace();
      const c = this.s.charCodeAt(this.i);
      if ((c === 0x7b || c === 0x5b) && stack.length >= this.maxDepth) this.fail(`Nested deeper than ${this.maxDepth} levels`);
      if (c === 0x7b /* { */) {
        this.i++;
        this.skipSpace();
        if (this.s.charCodeAt(this.i) === 0x7d /* } */) {
          this.i++;
          value = newRecord();
        } else {
          const frame: ObjectFrame = { kind: 1, record: newRecord(), keys: [], key: "" };
          frame.key = this.readKey();
          stack.push(frame);
          continue;
        }
      } else if (c === 0x5b /* [ */) {
        this.i++;
        this.skipSpace();
        if (this.s.charCodeAt(this.i) === 0x5d /* ] */) {
          this.i++;
          value = [];
        } else {
          stack.push({ kind: 0, items: [] });
          continue;
        }
      } else {
        value = this.readScalar();
      }
      // A value is complete: hand it to the enclosing containers.
      for (;;) {
        const top = stack[stack.length - 1];
        if (!top) {
          this.skipSpace();
          if (this.i < this.s.length) this.fail();
          return value;
        }
        if (top.kind === 0) top.items.push(value);
        else {
          // A null-prototype record has no "__proto__" setter: assignment makes data.
          if (top.record[top.key] === undefined) top.keys.push(top.key);
          top.record[top.key] = value;
        }
        this.skipSpace();
        const d = this.s.charCodeAt(this.i);
        if (d === 0x2c /* , */) {
          this.i++;
          if (top.kind === 1) top.key = this.readKey();
          break;
        }
        if (top.kind === 0 && d === 0x5d /* ] */) {
          this.i++;
          stack.pop();
          value = top.items;
          continue;
        }
        if (top.kind === 1 && d === 0x7d /* } */) {
          this.i++;
          stack.pop();
          keepOrder(top.record, top.keys);
          value = top.record;
          continue;
        }
        this.fail();
      }
    }
  }

  private skipSpace(): void {
    const s = this.s;
    let i = this.i;
    for (;;) {
      const c = s.charCodeAt(i);
      if (c === 0x20 || c === 0x0a || c === 0x0d || c === 0x09) i++;
      else break;
    }
    this.i = i;
  }

  /** A member's key and its colon. */
  private readKey(): string {
    this.skipSpace();
    if (this.s.charCodeAt(this.i) !== 0x22) this.fail();
    const key = this.readString();
    this.skipSpace();
    if (this.s.charCodeAt(this.i) !== 0x3a /* : */) this.fail();
    this.i++;
    return key;
  }

  private readScalar(): unknown {
    const s = this.s;
    const c = s.charCodeAt(this.i);
    if (c === 0x22) return this.readString();
    if (c === 0x74 && s.startsWith("true", this.i)) {
      this.i += 4;
      return true;
    }
    if (c === 0x66 && s.startsWith("false", this.i)) {
      this.i += 5;
      return false;
    }
    if (c === 0x6e && s.startsWith("null", this.i)) {
      this.i += 4;
      return null;
    }
    if (c === 0x2d || (c >= 0x30 && c <= 0x39)) {
      NUMBER.lastIndex = this.i;
      const m = NUMBER.exec(s);
      if (m) {
        this.i += m[0].length;
        return Number(m[0]);
      }
    }
    return this.fail();
  }

  private readString(): string {
    const s = this.s;
    this.i++; // opening quote
    let out = "";
    for (;;) {
      const start = this.i;
      let j = start;
      let c = s.charCodeAt(j);
      while (c !== 0x22 && c !== 0x5c && c >= 0x20) c = s.charCodeAt(++j);
      if (j > start) out += s.slice(start, j);
      this.i = j;
      if (c === 0x22) {
        this.i++;
        return out;
      }
      if (c !== 0x5c) {
        if (this.i >= s.length) this.fail("Unterminated string");
        this.fail("Control character in string");
      }
      const e = s.charCodeAt(this.i + 1);
      switch (e) {
        case 0x22:
          out += '"';
          break;
        case 0x5c:
          out += "\\";
          break;
        case 0x2f:
          out += "/";
          break;
        case 0x62:
          out += "\b";
          break;
        case 0x66:
          out += "\f";
          break;
        case 0x6e:
          out += "\n";
          break;
        case 0x72:
          out += "\r";
          break;
        case 0x74:
          out += "\t";
          break;
        case 0x75: {
          const hex = s.slice(this.i + 2, this.i + 6);
          if (!/^[0-9a-fA-F]{4}$/.test(hex)) {
            this.i++;
            this.fail("Bad Unicode escape");
          }
          out += String.fromCharCode(parseInt(hex, 16));
          this.i += 4;
          break;
        }
        default:
          this.i++;
          if (this.i >= s.length) this.fail("Unterminated string");
          this.fail("Bad escape");
      }
      this.i += 2;
    }
  }

  private fail(what?: string): never {
    const s = this.s;
    let line = 1;
    let col = 1;
    for (let k = 0; k < this.i && k < s.length; k++) {
      if (s.charCodeAt(k) === 0x0a) {
        line++;
        col = 1;
      } else col++;
    }
    if (this.i >= s.length) throw new JsonSyntaxError(`${what ?? "Unexpected end of input"} at line ${line}, column ${col}`);
    const ch = s.codePointAt(this.i)!;
    const shown = ch < 0x20 || ch === 0x7f ? `U+${ch.toString(16).toUpperCase().padStart(4, "0")}` : `'${String.fromCodePoint(ch)}'`;
    throw new JsonSyntaxError(`${what ?? "Unexpected character"} ${shown} at line ${line}, column ${col}`);
  }
}

/**
 * The longest text the writer produces: 64 Mi code units, which is never less
 * than 64 MiB of UTF-8, the most the native store keeps in one sidecar. The
 * indented form grows with the square of the nesting depth, so a small, deeply
 * nested foreign value could otherwise take all the memory there is; a sidecar
 * is normally well under a megabyte.
 */
export const MAX_WRITTEN_LENGTH = 1 << 26;

export interface WriteOptions {
  /** Indent per level; "" writes the compact form. */
  indent?: string;
  /** Keys of every object sorted by UTF-16 code units (the canonical form). */
  sortKeys?: boolean;
  /** The depth the value sits at inside a larger text (its inner lines are indented from there). */
  baseDepth?: number;
  /** A RangeError once the text grows past this many code units (at most MAX_WRITTEN_LENGTH). */
  maxLength?: number;
}

/** A value already written: the writer puts its text in as it is. */
export class RawJson {
  constructor(readonly text: string) {}
}

interface WriteFrame {
  isArray: boolean;
  holder: object;
  keys: string[];
  next: number;
  written: number;
  depth: number;
}

const SKIP = Symbol("skip");

/**
 * Writes a value as JSON.stringify(value, null, indent) does (toJSON, undefined,
 * functions and symbols left out of objects and written as null in arrays,
 * non-finite numbers as null), but in document key order. Answers undefined when
 * the value itself cannot be written. Throws a TypeError for a cyclic value and a
 * RangeError when the text would be longer than MAX_WRITTEN_LENGTH.
 */
export function writeJson(value: unknown, options: WriteOptions = {}): string | undefined {
  const indent = options.indent ?? "  ";
  const sortKeys = options.sortKeys ?? false;
  const base = options.baseDepth ?? 0;
  const maxLength = Math.min(options.maxLength ?? MAX_WRITTEN_LENGTH, MAX_WRITTEN_LENGTH);
  const colon = indent ? ": " : ":";
  // A line break and the margin of each depth, made once.
  const margins: string[] = [];
  const margin = (depth: number) => (margins[depth] ??= indent ? `\n${indent.repeat(base + depth)}` : "");
  const stack: WriteFrame[] = [];
  const open = new Set<object>();
  let text = "";

  const prepare = (key: string, v: unknown): unknown => {
    if (v instanceof RawJson) return v;
    if (v !== null && (typeof v === "object" || typeof v === "bigint")) {
      const toJSON = (v as { toJSON?: unknown }).toJSON;
      if (typeof toJSON === "function") v = toJSON.call(v, key);
      if (v instanceof Number) v = Number(v);
      else if (v instanceof String) v = String(v);
      else if (v instanceof Boolean) v = v.valueOf();
    }
    if (v === undefined || typeof v === "function" || typeof v === "symbol") return SKIP;
    return v;
  };

  /** Writes a scalar, or opens a container frame. */
  const emit = (v: unknown, depth: number): void => {
    switch (typeof v) {
      case "string":
        text += JSON.stringify(v);
        return;
      case "number":
        text += Number.isFinite(v) ? String(v) : "null";
        return;
      case "boolean":
        text += v ? "true" : "false";
        return;
      case "bigint":
        throw new TypeError("Do not know how to serialize a BigInt");
    }
    if (v === null) {
      text += "null";
      return;
    }
    if (v instanceof RawJson) {
      text += v.text;
      return;
    }
    const o = v as object;
    if (open.has(o)) throw new TypeError("Converting circular structure to JSON");
    open.add(o);
    const isArray = Array.isArray(o);
    let keys: string[] = [];
    if (!isArray) {
      keys = keysOf(o);
      if (sortKeys) keys.sort();
    }
    text += isArray ? "[" : "{";
    stack.push({ isArray, holder: o, keys, next: 0, written: 0, depth });
  };

  const first = prepare("", value);
  if (first === SKIP) return undefined;
  emit(first, 0);

  while (stack.length > 0) {
    const f = stack[stack.length - 1]!;
    let item: unknown = SKIP;
    let key = "";
    if (f.isArray) {
      const arr = f.holder as unknown[];
      if (f.next < arr.length) {
        item = prepare(String(f.next), arr[f.next]);
        if (item === SKIP) item = null;
        f.next++;
      }
    } else {
      const holder = f.holder as JsonRecord;
      while (f.next < f.keys.length) {
        key = f.keys[f.next++]!;
        item = prepare(key, holder[key]);
        if (item !== SKIP) break;
      }
    }
    if (item === SKIP) {
      if (f.written > 0) text += margin(f.depth);
      text += f.isArray ? "]" : "}";
      open.delete(f.holder);
      stack.pop();
      continue;
    }
    if (f.written > 0) text += ",";
    text += margin(f.depth + 1);
    if (!f.isArray) text += JSON.stringify(key) + colon;
    f.written++;
    emit(item, f.depth + 1);
    if (text.length > maxLength) throw new RangeError(`The JSON text would be longer than ${maxLength} characters`);
  }
  if (text.length > maxLength) throw new RangeError(`The JSON text would be longer than ${maxLength} characters`);
  return text;
}
