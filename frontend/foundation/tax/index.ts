export {
  TAX_SYSTEMS,
  COUNTRY_TAX_SYSTEMS,
  taxSystemById,
  taxSystemForCountry,
  isTaxSystemId,
  listTaxSystems,
} from "./catalogue";
export type { TaxSystem, TaxSystemOption, TaxComponent, TaxCategory } from "./catalogue";
export { applyTax } from "./applyTax";
export type { TaxApplication, TaxLine } from "./applyTax";
export { suggestTaxRate } from "./suggest";
export type { RateSuggestion, SuggestionConfidence } from "./suggest";
export { round2, toNumber } from "./money";
export {
  CURRENCIES,
  currencyInfo,
  currencyDecimals,
  formatCurrency,
  formatWithCurrentCurrency,
  currentCurrencyCode,
  setCurrentCurrencyCode,
  currencySymbolOf,
  formatDisplayDate,
} from "./currency";
export type { CurrencyInfo } from "./currency";
export { TaxProvider, useTax, taxConfigOf } from "./TaxProvider";
export type { TaxState, TaxConfig, SaveResult } from "./TaxProvider";
export { CurrencyProvider, useCurrency } from "./CurrencyProvider";
export type { CurrencyState } from "./CurrencyProvider";
export { loadBusinessTaxSettings, taxBannerLabels } from "./businessTax";
export type { BusinessTaxSettings } from "./businessTax";
