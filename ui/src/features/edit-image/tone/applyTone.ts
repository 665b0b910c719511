// The tone and colour adjustments of a photo, applied to RGBA bytes with the
// export's own arithmetic and parameter document: the same steps in the same
// order, in double precision, so a preview shows the bytes the export writes.
import toneParamsDocument from "../../../../../packages/core/src/tone_params.json";
import { defaultAdjustments, toneIsActive, type ToneAdjustments } from "../../../domain/photoEdit";

export { defaultAdjustments, toneIsActive };

export interface ToneParams {
  response: {
    exposure: number;
    contrast: number;
    highlights: number;
    shadows: number;
    temperature: number;
    tint: number;
    vibrance: number;
    saturation: number;
  };
  gamma: number;
  luma: number[];
  midpoint: number;
  darkGuardScale: number;
  highlightMask: number[];
  shadowMask: number[];
  guards: {
    lumMax: number;
    contrastEpsilon: number;
    vibranceLumFloor: number;
    vibranceSatCap: number;
    saturationFactorFloor: number;
  };
}

/** The parameters the export compiles in. */
export const TONE_PARAMS: ToneParams = toneParamsDocument;

/**
 * Both 8-bit ends of the arithmetic for one gamma. Decoding is a table of
 * (b / 255)^gamma. Encoding gives exactly trunc(pow(clamp(v, 0, 1), 1 / gamma)
 * × 255 + 0.5): the 255 values where that result steps up are found once by
 * bisecting on the formula itself, then a value is placed among them.
 */
export class GammaCurve {
  static readonly BUCKETS = 4096;
  readonly decodeTable = new Float64Array(256);
  /** thresholds[k]: the smallest value encoding to k or more (k >= 1); [256] = +Infinity. */
  readonly thresholds = new Float64Array(257);
  private readonly bucket = new Uint8Array(GammaCurve.BUCKETS + 1);

  constructor(readonly gamma: number) {
    for (let b = 0; b < 256; b++) this.decodeTable[b] = Math.pow(b / 255, gamma);
    // Non-negative doubles order like their bit patterns: bisect on the bits.
    const f = new Float64Array(1);
    const bits = new BigUint64Array(f.buffer);
    f[0] = 1;
    const one = bits[0]!;
    for (let k = 1; k < 256; k++) {
      let lo = 0n;
      let hi = one;
      while (lo < hi) {
        const mid = lo + (hi - lo) / 2n;
        bits[0] = mid;
        if (GammaCurve.encodeFormula(f[0]!, gamma) >= k) hi = mid;
        else lo = mid + 1n;
      }
      bits[0] = lo;
      this.thresholds[k] = f[0]!;
    }
    this.thresholds[256] = Infinity;
    let k = 0;
    for (let j = 0; j <= GammaCurve.BUCKETS; j++) {
      const v = j / GammaCurve.BUCKETS;
      while (this.thresholds[k + 1]! <= v) k++;
      this.bucket[j] = k;
    }
  }

  /** The formula the table reproduces. */
  static encodeFormula(v: number, gamma: number): number {
    v = clampNan(v, 0, 1, 0);
    return Math.trunc(clampNan(Math.pow(v, 1 / gamma) * 255 + 0.5, 0, 255, 0));
  }

  encode(v: number): number {
    if (!(v > 0)) return 0; // negatives, zero and NaN
    if (v >= 1) return 255;
    // v × BUCKETS is exact (a power of two); the bucket's start encodes no higher than v.
    let k = this.bucket[(v * GammaCurve.BUCKETS) | 0]!;
    while (this.thresholds[k + 1]! <= v) k++;
    return k;
  }
}

const curves = new Map<number, GammaCurve>();

/** The curve of a gamma, built once. */
export function gammaCurve(gamma: number): GammaCurve {
  let c = curves.get(gamma);
  if (!c) {
    c = new GammaCurve(gamma);
    curves.set(gamma, c);
  }
  return c;
}

function clampNan(v: number, lo: number, hi: number, nanValue: number): number {
  if (Number.isNaN(v)) return nanValue;
  return v < lo ? lo : v > hi ? hi : v;
}

function smoothstep(y: number, lo: number, width: number): number {
  let t = (y - lo) / width;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return t * t * (3 - 2 * t);
}

/** One colour's chain (0xBBGGRR in, 0xBBGGRR out) for fixed adjustments. */
function colourChain(a: ToneAdjustments, tp: ToneParams): (colour: number) => number {
  const curve = gammaCurve(tp.gamma);
  const dec = curve.decodeTable;
  const rho = tp.response;
  const g = tp.guards;
  const E = Math.pow(2, rho.exposure * a.exposure);
  const kC = (a.contrast / 100) * rho.contrast;
  const kH = (a.highlights / 100) * rho.highlights;
  const kS = (a.shadows / 100) * rho.shadows;
  const kT = (a.temperature / 100) * rho.temperature;
  const kI = (a.tint / 100) * rho.tint;
  const kV = (a.vibrance / 100) * rho.vibrance;
  const kA = (a.saturation / 100) * rho.saturation;
  const p = 1 + kC;
  // `!== 0` holds for NaN: a NaN value runs its step, as the export's does.
  const doExp = a.exposure !== 0;
  const doH = a.highlights !== 0;
  const doS = a.shadows !== 0;
  const doC = a.contrast !== 0;
  const doT = a.temperature !== 0;
  const doI = a.tint !== 0;
  const doV = a.vibrance !== 0;
  const doA = a.saturation !== 0;
  const [l0, l1, l2] = tp.luma as [number, number, number];
  const lumMax = g.lumMax;
  const darkGuard = tp.darkGuardScale;
  const hmLo = tp.highlightMask[0]!;
  const hmWidth = tp.highlightMask[1]! - hmLo;
  const smLo = tp.shadowMask[0]!;
  const smWidth = tp.shadowMask[1]! - smLo;
  const M = tp.midpoint;
  const oneMinusM = 1 - M;
  const eps = g.contrastEpsilon;
  const oneMinusEps = 1 - eps;
  const lumFloor = g.vibranceLumFloor;
  const satCap = g.vibranceSatCap;
  const factorFloor = g.saturationFactorFloor;

  const lum = (r: number, gg: number, b: number) => clampNan(l0 * r + l1 * gg + l2 * b, 0, lumMax, 0);
  const contrast = (v: number) => {
    v = clampNan(v, eps, oneMinusEps, eps);
    const o = v <= M ? M * Math.pow(v / M, p) : 1 - oneMinusM * Math.pow((1 - v) / oneMinusM, p);
    return clampNan(o, 0, 1, 0);
  };
  // std::max / std::min as the export uses them (the first argument wins unless the second is strictly beyond it).
  const max2 = (x: number, y: number) => (x < y ? y : x);
  const min2 = (x: number, y: number) => (y < x ? y : x);

  return (colour) => {
    let r = dec[colour & 0xff]!;
    let gr = dec[(colour >> 8) & 0xff]!;
    let b = dec[colour >> 16]!;
    if (doExp) {
      r *= E;
      gr *= E;
      b *= E;
    }
    const Y = lum(r, gr, b);
    const q = Math.min(Y * darkGuard, 1);
    if (doH) {
      const f = 1 + smoothstep(Y, hmLo, hmWidth) * kH;
      r *= f;
      gr *= f;
      b *= f;
    }
    if (doS) {
      const f = 1 + (1 - smoothstep(Y, smLo, smWidth)) * kS;
      r *= f;
      gr *= f;
      b *= f;
    }
    if (doC) {
      r = contrast(r);
      gr = contrast(gr);
      b = contrast(b);
    }
    if (doT) {
      r *= 1 + kT * q;
      b *= 1 - kT * q;
    }
    if (doI) gr *= 1 + kI * q;
    if (doV) {
      const L = lum(r, gr, b);
      const dr = r - L;
      const dg = gr - L;
      const db = b - L;
      let sat = 0;
      if (!(L <= lumFloor)) {
        sat = max2(max2(Math.abs(dr), Math.abs(dg)), Math.abs(db)) / L;
        sat = min2(min2(sat, satCap), 1);
      }
      const f = max2(1 + (1 - sat) * kV * q, factorFloor);
      r = L + dr * f;
      gr = L + dg * f;
      b = L + db * f;
    }
    if (doA) {
      const L = lum(r, gr, b);
      const f = max2(1 + kA * q, factorFloor);
      r = L + (r - L) * f;
      gr = L + (gr - L) * f;
      b = L + (b - L) * f;
    }
    return curve.encode(r) | (curve.encode(gr) << 8) | (curve.encode(b) << 16);
  };
}

/**
 * Applies the adjustments to RGBA bytes in place; alpha is never touched.
 * Disabled or all-zero adjustments leave every byte as it was. Photos repeat
 * colours a lot, so each colour's answer is remembered in a direct-mapped table.
 */
export function applyTonePreview(
  bytes: Uint8ClampedArray | Uint8Array,
  adjustments: ToneAdjustments | null | undefined,
  params: ToneParams = TONE_PARAMS,
): void {
  if (!adjustments || !toneIsActive(adjustments)) return;
  const chain = colourChain(adjustments, params);
  const n = bytes.length >> 2;
  let bits = 12;
  while (bits < 20 && 1 << bits < n / 2) bits++;
  const shift = 32 - bits;
  // Key 0 marks an empty slot: keys carry bit 24.
  if (LITTLE_ENDIAN && bytes.byteOffset % 4 === 0) {
    // A pixel is one 32-bit word, 0xAABBGGRR: read and written once. A slot's
    // key and answer sit side by side, so a look-up touches one cache line.
    const words = new Uint32Array(bytes.buffer, bytes.byteOffset, n);
    const table = new Uint32Array(2 << bits);
    const pairShift = shift - 1;
    let lastIn = -1;
    let lastOut = 0;
    for (let i = 0; i < n; i++) {
      const px = words[i]!;
      const colour = px & 0xffffff;
      let out: number;
      if (colour === lastIn) {
        out = lastOut;
      } else {
        const at = (Math.imul(colour, 0x9e3779b1) >>> pairShift) & ~1;
        const key = colour | 0x1000000;
        if (table[at] === key) {
          out = table[at + 1]!;
        } else {
          out = chain(colour);
          table[at] = key;
          table[at + 1] = out;
        }
        lastIn = colour;
        lastOut = out;
      }
      words[i] = (px & 0xff000000) | out;
    }
    return;
  }
  const keys = new Uint32Array(1 << bits);
  const values = new Uint32Array(1 << bits);
  for (let i = 0; i < bytes.length; i += 4) {
    const colour = bytes[i]! | (bytes[i + 1]! << 8) | (bytes[i + 2]! << 16);
    const slot = Math.imul(colour, 0x9e3779b1) >>> shift;
    const key = colour | 0x1000000;
    let out: number;
    if (keys[slot] === key) {
      out = values[slot]!;
    } else {
      out = chain(colour);
      keys[slot] = key;
      values[slot] = out;
    }
    bytes[i] = out & 0xff;
    bytes[i + 1] = (out >> 8) & 0xff;
    bytes[i + 2] = out >> 16;
  }
}

const LITTLE_ENDIAN = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
