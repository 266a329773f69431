// The currencies a business can sell in and how amounts and dates are shown.
import { format as formatDate, isValid, parseISO, type Locale } from "date-fns";
import { de, enAU, enCA, enGB, enIN, enUS, es, ja, ptBR, zhCN, zhHK } from "date-fns/locale";
import { round2, toNumber } from "./money";

export interface CurrencyInfo {
  code: string;
  symbol: string;
  name: string;
  locale: string;
  decimals: number;
}

export const CURRENCIES: readonly CurrencyInfo[] = [
  { code: "USD", symbol: "$", name: "US Dollar", locale: "en-US", decimals: 2 },
  { code: "EUR", symbol: "€", name: "Euro", locale: "de-DE", decimals: 2 },
  { code: "GBP", symbol: "£", name: "British Pound", locale: "en-GB", decimals: 2 },
  { code: "INR", symbol: "₹", name: "Indian Rupee", locale: "en-IN", decimals: 2 },
  { code: "AUD", symbol: "A$", name: "Australian Dollar", locale: "en-AU", decimals: 2 },
  { code: "CAD", symbol: "CA$", name: "Canadian Dollar", locale: "en-CA", decimals: 2 },
  { code: "JPY", symbol: "¥", name: "Japanese Yen", locale: "ja-JP", decimals: 0 },
  { code: "CHF", symbol: "CHF", name: "Swiss Franc", locale: "de-CH", decimals: 2 },
  { code: "CNY", symbol: "¥", name: "Chinese Yuan", locale: "zh-CN", decimals: 2 },
  { code: "SGD", symbol: "S$", name: "Singapore Dollar", locale: "en-SG", decimals: 2 },
  { code: "HKD", symbol: "HK$", name: "Hong Kong Dollar", locale: "zh-HK", decimals: 2 },
  { code: "NZD", symbol: "NZ$", name: "New Zealand Dollar", locale: "en-NZ", decimals: 2 },
  { code: "ZAR", symbol: "R", name: "South African Rand", locale: "en-ZA", decimals: 2 },
  { code: "BRL", symbol: "R$", name: "Brazilian Real", locale: "pt-BR", decimals: 2 },
  { code: "MXN", symbol: "$", name: "Mexican Peso", locale: "es-MX", decimals: 2 },
];

const normalise = (code: unknown) => (typeof code === "string" ? code.trim().toUpperCase() : "");

/** The currency with that code (any letter case); unknown or missing codes give US dollars. */
export function currencyInfo(code: string | null | undefined): CurrencyInfo {
  const c = normalise(code);
  return CURRENCIES.find((x) => x.code === c) ?? CURRENCIES[0];
}

/** Minor-unit digits of the currency; 2 when no code is given. */
export function currencyDecimals(code: string | null | undefined): number {
  return currencyInfo(code).decimals;
}

// The currency the signed-in business sells in, for code outside React. Set by CurrencyProvider.
let currentCode = "USD";

export const currentCurrencyCode = (): string => currentCode;

/** Records the current currency; an empty or unknown code records US dollars. */
export function setCurrentCurrencyCode(code: string | null | undefined): void {
  currentCode = currencyInfo(code).code;
}

const isMissing = (v: unknown) => v === null || v === undefined || (typeof v === "string" && v.trim() === "");

/**
 * An amount as currency, always with 2 decimals (yen included), in US English. Empty for a
 * missing or non-numeric amount.
 */
export function formatCurrency(amount: unknown, code: string | null | undefined = "USD"): string {
  if (isMissing(amount) || typeof amount === "boolean") return "";
  const n = typeof amount === "number" ? amount : Number(amount);
  if (!Number.isFinite(n)) return "";
  const info = currencyInfo(code);
  const value = round2(n);
  try {
    return new Intl.NumberFormat("en-US", {
      style: "currency",
      currency: info.code,
      minimumFractionDigits: 2,
      maximumFractionDigits: 2,
    }).format(value);
  } catch {
    return `${info.symbol}${value.toFixed(2)}`;
  }
}

/** An amount in the given locale as the current currency, with at least 2 decimals. */
export function formatWithCurrentCurrency(amount: unknown, locale = "en-US"): string {
  const value = round2(toNumber(amount));
  const options: Intl.NumberFormatOptions = { style: "currency", currency: currentCode, minimumFractionDigits: 2 };
  try {
    return new Intl.NumberFormat(locale, options).format(value);
  } catch {
    try {
      return new Intl.NumberFormat("en-US", options).format(value);
    } catch {
      return `${currencyInfo(currentCode).symbol}${value.toFixed(2)}`;
    }
  }
}

/** The symbol the platform shows for a currency code ("$", "CA$", "CHF"); the code itself when it cannot. */
export function currencySymbolOf(code: string | null | undefined): string {
  try {
    return new Intl.NumberFormat("en-US", {
      style: "currency",
      currency: code ?? "",
      minimumFractionDigits: 0,
      maximumFractionDigits: 0,
    })
      .format(0)
      .replace(/\d/g, "")
      .trim();
  } catch {
    return code ?? "";
  }
}

const DATE_LOCALES: Record<string, Locale> = {
  "en-US": enUS,
  "en-GB": enGB,
  "en-IN": enIN,
  "en-AU": enAU,
  "en-CA": enCA,
  "de-DE": de,
  de,
  "ja-JP": ja,
  ja,
  "zh-CN": zhCN,
  "zh-HK": zhHK,
  "pt-BR": ptBR,
  "es-MX": es,
  es,
};

/**
 * A date for display ("PPP" gives "March 10th, 2024"). Texts are read as ISO dates. "-" for no
 * value; the value itself when it cannot be read or formatted.
 */
export function formatDisplayDate(
  value: string | number | Date | null | undefined,
  pattern = "PPP",
  locale: string | Locale = "en-US",
): string {
  if (value === null || value === undefined || value === "") return "-";
  const loc = typeof locale === "string" ? DATE_LOCALES[locale] ?? enUS : locale;
  try {
    const date = typeof value === "string" ? parseISO(value) : new Date(value);
    if (!isValid(date)) return String(value);
    return formatDate(date, pattern, { locale: loc });
  } catch {
    return String(value);
  }
}
