import {
  currencyDecimals,
  currencyInfo,
  currencySymbolOf,
  currentCurrencyCode,
  formatCurrency,
  formatDisplayDate,
  formatWithCurrentCurrency,
  setCurrentCurrencyCode,
} from "./currency";

afterEach(() => setCurrentCurrencyCode("USD"));

describe("formatCurrency", () => {
  it.each([
    [1234.5, "USD", "$1,234.50"],
    [1234.5, "JPY", "¥1,234.50"], // always two decimals, yen included
    [1234.5, "EUR", "€1,234.50"],
    [1234.5, "INR", "₹1,234.50"],
    [10, "XYZ", "$10.00"], // unknown code → US dollars
    [10, undefined, "$10.00"],
    [10, "eur", "€10.00"],
    ["12.3", "USD", "$12.30"],
    [1.005, "USD", "$1.01"], // halves up
    [-0.001, "USD", "$0.00"], // no "-$0.00"
    [-5, "GBP", "-£5.00"],
    ["abc", "USD", ""],
    ["", "USD", ""],
    [null, "USD", ""],
    [undefined, "USD", ""],
    [NaN, "USD", ""],
  ])("%j %s → %j", (amount, code, expected) => {
    expect(formatCurrency(amount, code)).toBe(expected);
  });
});

describe("currency look-ups", () => {
  it("resolves codes, decimals and symbols", () => {
    expect(currencyInfo("JPY")).toMatchObject({ symbol: "¥", decimals: 0, locale: "ja-JP" });
    expect(currencyInfo("nope").code).toBe("USD");
    expect(currencyDecimals("JPY")).toBe(0);
    expect(currencyDecimals(undefined)).toBe(2);
    expect([currencySymbolOf("USD"), currencySymbolOf("EUR"), currencySymbolOf("CAD"), currencySymbolOf("CHF")]).toEqual([
      "$",
      "€",
      "CA$",
      "CHF",
    ]);
    expect(currencySymbolOf("not-a-code")).toBe("not-a-code");
  });

  it("formats with the current currency in a locale, at least two decimals", () => {
    setCurrentCurrencyCode("JPY");
    expect(currentCurrencyCode()).toBe("JPY");
    expect(formatWithCurrentCurrency(1234.5)).toBe("¥1,234.50");
    expect(formatWithCurrentCurrency(undefined)).toBe("¥0.00");
    setCurrentCurrencyCode("EUR");
    expect(formatWithCurrentCurrency(1234.5, "de-DE").replace(/\s/g, " ")).toBe("1.234,50 €");
    expect(formatWithCurrentCurrency(1.5, "not a locale!")).toBe("€1.50");
  });
});

describe("formatDisplayDate", () => {
  it.each([
    ["2024-03-10", undefined, "March 10th, 2024"],
    ["2024-03-10", "dd/MM/yyyy", "10/03/2024"],
    [new Date(2024, 0, 2), "yyyy-MM-dd", "2024-01-02"],
    [null, undefined, "-"],
    ["", undefined, "-"],
    ["not a date", undefined, "not a date"],
    ["2024-03-10", "YYYY-MM-dd", "2024-03-10"], // week-year token refused by the formatter
  ])("%j with %j → %j", (value, pattern, expected) => {
    expect(formatDisplayDate(value, pattern)).toBe(expected);
  });
});
