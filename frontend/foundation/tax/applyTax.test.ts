import { applyTax } from "./applyTax";
import { taxSystemById } from "./catalogue";
import { round2 } from "./money";

describe("round2", () => {
  it.each([
    [1.005, 1.01],
    [1.015, 1.02],
    [2.675, 2.68],
    [0.125, 0.13],
    [1.004999, 1],
    [-1.005, -1], // halves go toward positive infinity
    [-0.001, 0],
    [1234567.895, 1234567.9],
    [NaN, 0],
    [Infinity, 0],
  ])("%d → %d", (value, expected) => {
    expect(Object.is(round2(value), expected)).toBe(true);
  });
});

const lines = (r: ReturnType<typeof applyTax>) => r.taxLines.map((l) => [l.key, l.label, l.rate, l.amount]);

describe("applyTax", () => {
  it.each([
    ["intrastate", false, [["cgst", "CGST (9%)", 9, 9], ["sgst", "SGST (9%)", 9, 9]]],
    ["interstate", true, [["igst", "IGST (18%)", 18, 18]]],
  ])("India GST, %s", (_name, interstate, expected) => {
    const r = applyTax(100, 18, taxSystemById("india_gst"), interstate as boolean);
    expect(lines(r)).toEqual(expected);
    expect([r.totalTax, r.grandTotal, r.taxableAmount]).toEqual([18, 118, 100]);
  });

  it("India's two halves add up to the tax charged when each half would round up", () => {
    const r = applyTax(100.05, 18, taxSystemById("india_gst"));
    expect(r.totalTax).toBe(18.01);
    expect(lines(r)).toEqual([
      ["cgst", "CGST (9%)", 9, 9],
      ["sgst", "SGST (9%)", 9, 9.01],
    ]);
  });

  it("splits fractional rates into readable line rates", () => {
    expect(lines(applyTax(1000, 0.25, taxSystemById("india_gst")))).toEqual([
      ["cgst", "CGST (0.125%)", 0.125, 1.25],
      ["sgst", "SGST (0.125%)", 0.125, 1.25],
    ]);
  });

  it.each([
    ["australia_gst", 110, 10, 100, 10],
    ["nz_gst", 115, 15, 100, 15],
    ["japan_ct", 1080, 8, 1000, 80],
  ])("inclusive %s: %d at %d%% → taxable %d, tax %d", (id, amount, rate, taxable, tax) => {
    const r = applyTax(amount, rate, taxSystemById(id));
    expect([r.taxableAmount, r.totalTax, r.grandTotal]).toEqual([taxable, tax, amount]);
  });

  it("takes the tax out of an inclusive price", () => {
    const inclusive18 = { ...taxSystemById("india_gst"), inclusive: true };
    const r = applyTax(118, 18, inclusive18);
    expect([r.taxableAmount, r.totalTax, r.grandTotal]).toEqual([100, 18, 118]);
  });

  it.each([
    ["rate 0", 99.999, 0, "uk_vat"],
    ["system none", 99.999, 20, "none"],
    ["non-numeric rate", 99.999, "abc", "uk_vat"],
  ])("%s: no lines, amount untouched but rounded", (_name, amount, rate, id) => {
    expect(applyTax(amount, rate, taxSystemById(id))).toEqual({ taxLines: [], totalTax: 0, grandTotal: 100, taxableAmount: 100 });
  });

  it("reads numeric text and treats garbage amounts as 0", () => {
    expect(applyTax("50", "20", taxSystemById("uk_vat")).grandTotal).toBe(60);
    expect(applyTax("n/a", 20, taxSystemById("uk_vat")).grandTotal).toBe(0);
    expect(applyTax(100, 20, null).totalTax).toBe(0);
  });

  it("rounds halves up on totals and lines (1.005 style artefacts included)", () => {
    // 10.05 × 10% = 1.005 in decimals, 1.00499… in binary.
    const r = applyTax(10.05, 10, taxSystemById("uk_vat"));
    expect([r.totalTax, r.grandTotal, r.taxLines[0].amount]).toEqual([1.01, 11.06, 1.01]);
  });

  it.each([
    // rate, amount, expected lines, total tax
    [13, 100, [["gst", "GST (5%)", 5, 5], ["pst", "PST/QST", 8, 8]], 13],
    [15, 100, [["gst", "GST (5%)", 5, 5], ["pst", "PST/QST", 10, 10]], 15],
    [14, 100, [["gst", "GST (5%)", 5, 5], ["pst", "PST/QST", 9, 9]], 14],
    [5, 100, [["gst", "GST (5%)", 5, 5]], 5],
    [3, 100, [["gst_hst", "GST/HST (3%)", 3, 3]], 3],
    // Rounded separately, 5 % and 8 % of 0.1 would make 0.02 against a tax of 0.01.
    [13, 0.1, [["gst", "GST (5%)", 5, 0.01], ["pst", "PST/QST", 8, 0]], 0.01],
  ])("Canada at %d%% on %d: lines add up to the tax", (rate, amount, expected, totalTax) => {
    const r = applyTax(amount, rate, taxSystemById("canada_gst_hst"));
    expect(lines(r)).toEqual(expected);
    expect(r.totalTax).toBe(totalTax);
    expect(round2(r.taxLines.reduce((s, l) => s + l.amount, 0))).toBe(r.totalTax);
  });
});
