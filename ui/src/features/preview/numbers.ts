// The number helpers the export's label geometry uses, so that the preview
// computes the same single-precision and integer values: F rounds to single
// precision, I and U truncate and saturate like the native casts, R rounds
// halves away from zero (Math.round does not), MAX and MIN ignore a NaN
// operand (Math.max does not).

export const F = Math.fround;

const I32_MIN = -2147483648;
const I32_MAX = 2147483647;
const U32_MAX = 4294967295;

/** Truncated toward zero, saturated to the signed 32-bit range; NaN gives 0. */
export function I(x: number): number {
  if (Number.isNaN(x)) return 0;
  if (x <= I32_MIN) return I32_MIN;
  if (x >= I32_MAX + 1) return I32_MAX;
  return Math.trunc(x) + 0;
}

/** Truncated toward zero, saturated to the unsigned 32-bit range; NaN and x <= 0 give 0. */
export function U(x: number): number {
  if (Number.isNaN(x) || x <= 0) return 0;
  if (x >= U32_MAX + 1) return U32_MAX;
  return Math.trunc(x);
}

/** Nearest integer, halves away from zero (NaN and infinities stay). */
export function R(x: number): number {
  if (!Number.isFinite(x)) return x;
  const a = Math.abs(x);
  const whole = Math.floor(a);
  const r = a - whole >= 0.5 ? whole + 1 : whole;
  return x < 0 ? -r : r;
}

/** The larger operand; when one is NaN, the other. */
export function MAX(a: number, b: number): number {
  if (Number.isNaN(a)) return b;
  if (Number.isNaN(b)) return a;
  return a > b ? a : b;
}

/** The smaller operand; when one is NaN, the other. */
export function MIN(a: number, b: number): number {
  if (Number.isNaN(a)) return b;
  if (Number.isNaN(b)) return a;
  return a < b ? a : b;
}

/** Saturates a 64-bit style integer sum back into the signed 32-bit range. */
export function sat32(x: number): number {
  return x < I32_MIN ? I32_MIN : x > I32_MAX ? I32_MAX : x;
}

export interface LineBox {
  height: number;
  baseline: number;
}

/** The line box of text at size s: 1.5 × s in single precision, the baseline in the middle. */
export function lineBox(size: number): LineBox {
  const height = F(F(1.5) * F(size));
  return { height, baseline: F(height / 2) };
}
