import { charsPerLine, formatReceiptDate, paymentModeLabel, twoColumn, wrapText } from "./index";

describe("charsPerLine", () => {
  it.each([
    [58, 32],
    ["58", 32],
    [80, 48],
    [0, 48],
    ["80", 48],
    [undefined, 48],
    [null, 48],
    [57, 48],
  ])("%j → %i", (paper, width) => {
    expect(charsPerLine(paper)).toBe(width);
  });
});

describe("twoColumn", () => {
  it.each([
    // left, right, width, expected
    ["Inv: 1", "05/03/25 14:07", 32, `Inv: 1${" ".repeat(12)}05/03/25 14:07`],
    ["x".repeat(40), "05/03/25 14:07", 32, `${"x".repeat(17)} 05/03/25 14:07`],
    ["abc", "def", 6, "abcdef".replace("abc", "ab ")], // no room for all three: cut to keep a space
    ["abc", "def", 7, "abc def"],
    ["", "TOTAL: 9.00", 16, "     TOTAL: 9.00"],
    ["left", "", 8, "left    "],
    ["left", "r".repeat(10), 10, "r".repeat(10)],
    ["left", "r".repeat(12), 10, "r".repeat(12)],
    ["😀😀😀", "ab", 5, "😀😀 ab"], // counted and cut by characters, never mid-character
  ])("%j | %j on %i", (left, right, width, expected) => {
    expect(twoColumn(left, right, width)).toBe(expected);
  });
});

describe("wrapText", () => {
  it.each([
    ["a".repeat(50), 20, ["a".repeat(20), "a".repeat(20), "a".repeat(10)]],
    ["Extra Large Blueberry Muffin", 20, ["Extra Large", "Blueberry Muffin"]],
    ["  two   words\n\there ", 40, ["two words here"]],
    ["ab " + "c".repeat(7), 3, ["ab", "ccc", "ccc", "c"]],
    ["exactly twenty chars", 20, ["exactly twenty chars"]],
    ["", 10, [""]],
    ["   ", 10, [""]],
    ["no width", 0, ["n", "o", "w", "i", "d", "t", "h"]], // a zero width still ends
  ])("%j at %i", (text, width, expected) => {
    expect(wrapText(text, width)).toEqual(expected);
  });
});

describe("formatReceiptDate", () => {
  afterEach(() => vi.useRealTimers());

  it("prints local day/month/year hours:minutes", () => {
    expect(formatReceiptDate("2025-03-05T14:07:00")).toBe("05/03/25 14:07");
    expect(formatReceiptDate(new Date(2009, 11, 31, 0, 5))).toBe("31/12/09 00:05");
    expect(formatReceiptDate("not a date")).toBe("");
  });

  it("uses now when the date is missing", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 0, 2, 9, 3));
    expect(formatReceiptDate()).toBe("02/01/26 09:03");
    expect(formatReceiptDate(null)).toBe("02/01/26 09:03");
  });
});

describe("paymentModeLabel", () => {
  it.each([
    [undefined, "Payment"],
    [null, "Payment"],
    ["  ", "Payment"],
    [" GIFT_CARD ", "Gift Card"],
    ["store_credit", "Store Credit"],
    ["bank_transfer", "Bank Transfer"],
    ["upi", "UPI"],
    ["cash", "Cash"],
    ["mpesa", "Mpesa"],
    ["constructor", "Constructor"],
  ])("%j → %j", (mode, label) => {
    expect(paymentModeLabel(mode)).toBe(label);
  });
});
