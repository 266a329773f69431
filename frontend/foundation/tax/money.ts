// Money arithmetic: amounts are plain decimal numbers rounded to cents, halves upward.

/** The number value of an amount or rate; 0 for anything that is not a finite number. */
export function toNumber(value: unknown): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  if (typeof value === "string") {
    if (value.trim() === "") return 0;
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

/**
 * Rounds to 2 decimals, halves toward positive infinity. The scaled value is read back at 15
 * significant digits first, so binary artefacts such as 1.005 × 100 = 100.49999999999999 round
 * as the decimal the user typed (1.005 → 1.01). Never answers -0.
 */
export function round2(value: number): number {
  if (!Number.isFinite(value)) return 0;
  const scaled = value * 100;
  const cleaned = Math.abs(scaled) < 1e15 ? Number(scaled.toPrecision(15)) : scaled;
  return Math.round(cleaned) / 100 || 0;
}
