// Applying a tax rate to an amount under a tax system: taxable base, split lines and totals.
import type { TaxComponent, TaxSystem } from "./catalogue";
import { round2, toNumber } from "./money";

export interface TaxLine {
  key: string;
  label: string;
  rate: number;
  amount: number;
}

export interface TaxApplication {
  taxLines: TaxLine[];
  totalTax: number;
  grandTotal: number;
  taxableAmount: number;
}

/** A percent as people write it: 9, 0.125, 7.5 (no float noise such as 0.30000000000000004). */
const percentText = (rate: number) => String(Number(rate.toPrecision(12)));

const CANADA_GST_RATE = 5;

/**
 * Canada: GST is always 5 %; the provincial part is whatever the applied rate adds on top, so the
 * lines always add up to the tax charged. A rate below the GST rate is shown as one line.
 */
function canadaLines(system: TaxSystem, rate: number, taxable: number, tax: number): TaxLine[] {
  const totalTax = round2(tax);
  const [gst, provincial] = system.components;
  if (!gst || rate < CANADA_GST_RATE) {
    return [{ key: "gst_hst", label: `${system.shortName} (${percentText(rate)}%)`, rate, amount: totalTax }];
  }
  // Rounding is monotonic, so the GST line never exceeds the tax charged when rate ≥ 5 %.
  const gstAmount = round2((taxable * CANADA_GST_RATE) / 100);
  const lines: TaxLine[] = [{ key: gst.key, label: gst.label, rate: CANADA_GST_RATE, amount: gstAmount }];
  const rest = round2(totalTax - gstAmount);
  if (rate > CANADA_GST_RATE && provincial) {
    lines.push({ key: provincial.key, label: provincial.label, rate: Number((rate - CANADA_GST_RATE).toPrecision(12)), amount: rest });
  }
  return lines;
}

function componentLine(c: TaxComponent, rate: number, taxable: number, tax: number): TaxLine {
  if (c.fixedRate !== undefined) {
    return { key: c.key, label: c.label, rate: c.fixedRate, amount: round2((taxable * c.fixedRate) / 100) };
  }
  const split = c.split ?? 1;
  const lineRate = Number((rate * split).toPrecision(12));
  return { key: c.key, label: `${c.label} (${percentText(lineRate)}%)`, rate: lineRate, amount: round2(tax * split) };
}

/**
 * Tax on an amount at a rate (percent). Inclusive systems take the tax out of the amount;
 * exclusive ones add it. Every figure is rounded to cents, halves up.
 */
export function applyTax(
  amount: unknown,
  rate: unknown,
  system: TaxSystem | null | undefined,
  interstate = false,
): TaxApplication {
  const value = toNumber(amount);
  const pct = toNumber(rate);
  if (pct === 0 || !system || system.id === "none") {
    const a = round2(value);
    return { taxLines: [], totalTax: 0, grandTotal: a, taxableAmount: a };
  }
  const taxable = system.inclusive ? value / (1 + pct / 100) : value;
  const tax = system.inclusive ? value - taxable : (value * pct) / 100;

  let taxLines: TaxLine[];
  if (system.id === "canada_gst_hst") {
    taxLines = canadaLines(system, pct, taxable, tax);
  } else {
    const components =
      system.id === "india_gst" && interstate && system.interstate_components ? system.interstate_components : system.components;
    taxLines = components.map((c) => componentLine(c, pct, taxable, tax));
    // Halves of the tax (CGST + SGST) each rounded can miss the tax charged by a cent; the last
    // share takes the remainder so the lines always add up.
    const shared = components.every((c) => c.fixedRate === undefined);
    if (shared && taxLines.length > 1) {
      const last = taxLines[taxLines.length - 1];
      const others = taxLines.slice(0, -1).reduce((sum, l) => sum + l.amount, 0);
      last.amount = round2(round2(tax) - others);
    }
  }

  return {
    taxLines,
    totalTax: round2(tax),
    grandTotal: round2(system.inclusive ? value : value + tax),
    taxableAmount: round2(taxable),
  };
}
