// The built-in tax systems, one per country group, and how a business's country picks one.

export interface TaxComponent {
  key: string;
  label: string;
  /** Share of the tax charged (0..1). */
  split?: number;
  /** A fixed percent of the taxable amount, whatever rate is applied. */
  fixedRate?: number;
}

export interface TaxCategory {
  key: string;
  label: string;
  rate: number;
}

export interface TaxSystem {
  id: string;
  name: string;
  shortName: string;
  invoiceLabel: string;
  taxIdLabel: string;
  taxIdPlaceholder?: string;
  defaultRate: number;
  inclusive: boolean;
  rates: number[];
  components: TaxComponent[];
  interstate_components?: TaxComponent[];
  categories: TaxCategory[];
  hsnRequired?: boolean;
  sacRequired?: boolean;
  description: string;
  /** What the accountant's client banner shows for the system and its registration number. */
  bannerLabel: string;
  bannerIdLabel: string;
}

const zero = (label = "Zero-rated (0%)"): TaxCategory => ({ key: "zero", label, rate: 0 });
const single = (key: string, label: string): TaxComponent[] => [{ key, label, split: 1 }];

export const TAX_SYSTEMS: readonly TaxSystem[] = [
  {
    id: "india_gst",
    name: "Goods & Services Tax (GST)",
    shortName: "GST",
    invoiceLabel: "GST",
    taxIdLabel: "GSTIN",
    taxIdPlaceholder: "e.g. 22AAAAA0000A1Z5",
    defaultRate: 18,
    inclusive: false,
    rates: [0, 0.25, 1, 1.5, 3, 5, 7.5, 12, 18, 28],
    components: [
      { key: "cgst", label: "CGST", split: 0.5 },
      { key: "sgst", label: "SGST", split: 0.5 },
    ],
    interstate_components: [{ key: "igst", label: "IGST", split: 1 }],
    categories: [
      { key: "exempt", label: "Exempt (0%)", rate: 0 },
      { key: "essential", label: "Essential Items (5%)", rate: 5 },
      { key: "standard12", label: "Standard (12%)", rate: 12 },
      { key: "standard", label: "Standard (18%)", rate: 18 },
      { key: "luxury", label: "Luxury (28%)", rate: 28 },
    ],
    hsnRequired: true,
    sacRequired: true,
    description: "Dual-component GST: CGST+SGST (intrastate) or IGST (interstate)",
    bannerLabel: "India GST",
    bannerIdLabel: "GSTIN",
  },
  {
    id: "uk_vat",
    name: "Value Added Tax (VAT)",
    shortName: "VAT",
    invoiceLabel: "VAT",
    taxIdLabel: "VAT Registration Number",
    taxIdPlaceholder: "e.g. GB123456789",
    defaultRate: 20,
    inclusive: false,
    rates: [0, 5, 20],
    components: single("vat", "VAT"),
    categories: [
      zero(),
      { key: "reduced", label: "Reduced rate (5%)", rate: 5 },
      { key: "standard", label: "Standard (20%)", rate: 20 },
    ],
    description: "UK VAT: 0% / 5% reduced / 20% standard",
    bannerLabel: "UK VAT",
    bannerIdLabel: "VAT No.",
  },
  {
    id: "eu_vat",
    name: "Value Added Tax (VAT)",
    shortName: "VAT",
    invoiceLabel: "VAT",
    taxIdLabel: "VAT Number",
    taxIdPlaceholder: "e.g. DE123456789",
    defaultRate: 20,
    inclusive: false,
    rates: [0, 5, 7, 10, 13, 20, 21, 23, 25],
    components: single("vat", "VAT"),
    categories: [
      zero(),
      { key: "reduced", label: "Reduced Rate", rate: 7 },
      { key: "standard", label: "Standard Rate", rate: 20 },
    ],
    description: "EU VAT — rate varies by member state (typically 17–27%)",
    bannerLabel: "EU VAT",
    bannerIdLabel: "VAT ID",
  },
  {
    id: "us_sales_tax",
    name: "Sales Tax",
    shortName: "Sales Tax",
    invoiceLabel: "Sales Tax",
    taxIdLabel: "Sales Tax ID / EIN",
    taxIdPlaceholder: "e.g. 12-3456789",
    defaultRate: 8,
    inclusive: false,
    rates: [0, 4, 5, 6, 7, 8, 9, 10, 11, 12],
    components: single("sales_tax", "Sales Tax"),
    categories: [
      { key: "exempt", label: "Tax Exempt (0%)", rate: 0 },
      { key: "reduced", label: "Reduced Rate", rate: 4 },
      { key: "standard", label: "Standard Rate", rate: 8 },
    ],
    description: "US Sales Tax — rate set at state/local level; enter your applicable rate",
    bannerLabel: "US Sales Tax",
    bannerIdLabel: "EIN",
  },
  {
    id: "canada_gst_hst",
    name: "GST / HST",
    shortName: "GST/HST",
    invoiceLabel: "GST/HST",
    taxIdLabel: "Business Number (BN)",
    taxIdPlaceholder: "e.g. 123456789 RT0001",
    defaultRate: 13,
    inclusive: false,
    rates: [0, 5, 13, 14, 15],
    components: [
      { key: "gst", label: "GST (5%)", fixedRate: 5 },
      { key: "pst", label: "PST/QST", fixedRate: 8 },
    ],
    categories: [
      zero(),
      { key: "gst_only", label: "GST Only (5%)", rate: 5 },
      { key: "standard", label: "HST (13-15%)", rate: 13 },
    ],
    description: "Canada GST 5% federal + provincial PST/HST. Select your province rate.",
    bannerLabel: "Canada GST/HST",
    bannerIdLabel: "BN",
  },
  {
    id: "australia_gst",
    name: "Goods & Services Tax (GST)",
    shortName: "GST",
    invoiceLabel: "GST",
    taxIdLabel: "ABN",
    taxIdPlaceholder: "e.g. 51 824 753 556",
    defaultRate: 10,
    inclusive: true,
    rates: [0, 10],
    components: single("gst", "GST"),
    categories: [
      { key: "gst_free", label: "GST-free (0%)", rate: 0 },
      { key: "standard", label: "Standard (10%)", rate: 10 },
    ],
    description: "Australian GST at 10%. Prices usually tax-inclusive.",
    bannerLabel: "Australia GST",
    bannerIdLabel: "ABN",
  },
  {
    id: "gcc_vat",
    name: "Value Added Tax (VAT)",
    shortName: "VAT",
    invoiceLabel: "VAT",
    taxIdLabel: "TRN (Tax Registration Number)",
    taxIdPlaceholder: "e.g. 100123456700003",
    defaultRate: 5,
    inclusive: false,
    rates: [0, 5],
    components: single("vat", "VAT"),
    categories: [zero(), { key: "standard", label: "Standard (5%)", rate: 5 }],
    description: "GCC/UAE VAT at 5% (UAE, Saudi Arabia, Bahrain, Kuwait, Oman, Qatar)",
    bannerLabel: "UAE VAT",
    bannerIdLabel: "TRN",
  },
  {
    id: "singapore_gst",
    name: "Goods & Services Tax (GST)",
    shortName: "GST",
    invoiceLabel: "GST",
    taxIdLabel: "GST Registration Number",
    taxIdPlaceholder: "e.g. M2-1234567-X",
    defaultRate: 9,
    inclusive: false,
    rates: [0, 9],
    components: single("gst", "GST"),
    categories: [
      { key: "exempt", label: "Exempt (0%)", rate: 0 },
      { key: "standard", label: "Standard (9%)", rate: 9 },
    ],
    description: "Singapore GST at 9% (raised from 8% on 1 Jan 2024)",
    bannerLabel: "Singapore GST",
    bannerIdLabel: "GST Reg. No.",
  },
  {
    id: "nz_gst",
    name: "Goods & Services Tax (GST)",
    shortName: "GST",
    invoiceLabel: "GST",
    taxIdLabel: "GST Number / IRD Number",
    taxIdPlaceholder: "e.g. 123-456-789",
    defaultRate: 15,
    inclusive: true,
    rates: [0, 15],
    components: single("gst", "GST"),
    categories: [zero(), { key: "standard", label: "Standard (15%)", rate: 15 }],
    description: "New Zealand GST at 15%. Prices often tax-inclusive.",
    bannerLabel: "New Zealand GST",
    bannerIdLabel: "IRD No.",
  },
  {
    id: "sa_vat",
    name: "Value Added Tax (VAT)",
    shortName: "VAT",
    invoiceLabel: "VAT",
    taxIdLabel: "VAT Registration Number",
    defaultRate: 15,
    inclusive: false,
    rates: [0, 15],
    components: single("vat", "VAT"),
    categories: [zero(), { key: "standard", label: "Standard (15%)", rate: 15 }],
    description: "South Africa VAT at 15%",
    bannerLabel: "South Africa VAT",
    bannerIdLabel: "VAT Reg. No.",
  },
  {
    id: "malaysia_sst",
    name: "Sales & Service Tax (SST)",
    shortName: "SST",
    invoiceLabel: "SST",
    taxIdLabel: "SST Registration Number",
    defaultRate: 8,
    inclusive: false,
    rates: [0, 6, 8, 10],
    components: single("sst", "SST"),
    categories: [
      { key: "exempt", label: "Exempt (0%)", rate: 0 },
      { key: "service6", label: "Service Tax (6%)", rate: 6 },
      { key: "standard", label: "Sales Tax (8%)", rate: 8 },
      { key: "luxury", label: "Luxury/Tobacco (10%)", rate: 10 },
    ],
    description: "Malaysia SST: 6% service tax / 5–10% sales tax",
    bannerLabel: "Malaysia SST",
    bannerIdLabel: "SST Reg. No.",
  },
  {
    id: "japan_ct",
    name: "Consumption Tax",
    shortName: "CT",
    invoiceLabel: "Consumption Tax",
    taxIdLabel: "Invoice Registration Number",
    defaultRate: 10,
    inclusive: true,
    rates: [0, 8, 10],
    components: single("ct", "CT"),
    categories: [
      zero("Zero (0%)"),
      { key: "reduced", label: "Reduced – Food (8%)", rate: 8 },
      { key: "standard", label: "Standard (10%)", rate: 10 },
    ],
    description: "Japan Consumption Tax at 10% (8% for food/beverages). Prices tax-inclusive.",
    bannerLabel: "Japan CT",
    bannerIdLabel: "Tax ID",
  },
  {
    id: "mexico_iva",
    name: "Impuesto al Valor Agregado (IVA)",
    shortName: "IVA",
    invoiceLabel: "IVA",
    taxIdLabel: "RFC (Registro Federal de Contribuyentes)",
    defaultRate: 16,
    inclusive: false,
    rates: [0, 8, 16],
    components: single("iva", "IVA"),
    categories: [
      zero(),
      { key: "border", label: "Border Zone (8%)", rate: 8 },
      { key: "standard", label: "Standard (16%)", rate: 16 },
    ],
    description: "Mexico IVA at 16% (8% in border regions)",
    bannerLabel: "Mexico IVA",
    bannerIdLabel: "RFC",
  },
  {
    id: "brazil_vat",
    name: "ICMS / PIS / COFINS",
    shortName: "IBS/CBS",
    invoiceLabel: "Tax",
    taxIdLabel: "CNPJ",
    defaultRate: 12,
    inclusive: false,
    rates: [0, 4, 7, 12, 18, 25],
    components: single("tax", "Tax"),
    categories: [
      { key: "essential", label: "Essential (0-4%)", rate: 4 },
      { key: "standard", label: "Standard (12%)", rate: 12 },
      { key: "luxury", label: "Luxury (25%+)", rate: 25 },
    ],
    description: "Brazil tax reform (IBS+CBS). Actual rates depend on state and product.",
    bannerLabel: "Brazil VAT",
    bannerIdLabel: "CNPJ",
  },
  {
    id: "ph_vat",
    name: "Value Added Tax (VAT)",
    shortName: "VAT",
    invoiceLabel: "VAT",
    taxIdLabel: "TIN (Tax Identification Number)",
    defaultRate: 12,
    inclusive: false,
    rates: [0, 12],
    components: single("vat", "VAT"),
    categories: [zero(), { key: "standard", label: "Standard (12%)", rate: 12 }],
    description: "Philippines VAT at 12%",
    bannerLabel: "Philippines VAT",
    bannerIdLabel: "TIN",
  },
  {
    id: "indonesia_ppn",
    name: "Pajak Pertambahan Nilai (PPN)",
    shortName: "PPN",
    invoiceLabel: "PPN",
    taxIdLabel: "NPWP",
    defaultRate: 11,
    inclusive: false,
    rates: [0, 11],
    components: single("ppn", "PPN"),
    categories: [
      { key: "exempt", label: "Exempt (0%)", rate: 0 },
      { key: "standard", label: "Standard (11%)", rate: 11 },
    ],
    description: "Indonesia PPN at 11%",
    bannerLabel: "Indonesia PPN",
    bannerIdLabel: "NPWP",
  },
  {
    id: "thailand_vat",
    name: "Value Added Tax (VAT)",
    shortName: "VAT",
    invoiceLabel: "VAT",
    taxIdLabel: "Tax ID Number",
    defaultRate: 7,
    inclusive: false,
    rates: [0, 7],
    components: single("vat", "VAT"),
    categories: [zero(), { key: "standard", label: "Standard (7%)", rate: 7 }],
    description: "Thailand VAT at 7%",
    bannerLabel: "Thailand VAT",
    bannerIdLabel: "Tax ID",
  },
  {
    id: "pakistan_gst",
    name: "General Sales Tax (GST)",
    shortName: "GST",
    invoiceLabel: "GST",
    taxIdLabel: "NTN / STRN",
    defaultRate: 18,
    inclusive: false,
    rates: [0, 10, 18, 25],
    components: single("gst", "GST"),
    categories: [
      zero(),
      { key: "reduced", label: "Reduced (10%)", rate: 10 },
      { key: "standard", label: "Standard (18%)", rate: 18 },
      { key: "luxury", label: "Luxury (25%)", rate: 25 },
    ],
    description: "Pakistan GST at 18% (standard)",
    bannerLabel: "Pakistan GST",
    bannerIdLabel: "NTN/STRN",
  },
  {
    id: "kenya_vat",
    name: "Value Added Tax (VAT)",
    shortName: "VAT",
    invoiceLabel: "VAT",
    taxIdLabel: "KRA PIN",
    defaultRate: 16,
    inclusive: false,
    rates: [0, 8, 16],
    components: single("vat", "VAT"),
    categories: [
      zero(),
      { key: "reduced", label: "Reduced (8%)", rate: 8 },
      { key: "standard", label: "Standard (16%)", rate: 16 },
    ],
    description: "Kenya VAT at 16%",
    bannerLabel: "Kenya VAT",
    bannerIdLabel: "KRA PIN",
  },
  {
    id: "nigeria_vat",
    name: "Value Added Tax (VAT)",
    shortName: "VAT",
    invoiceLabel: "VAT",
    taxIdLabel: "TIN (Tax Identification Number)",
    defaultRate: 7.5,
    inclusive: false,
    rates: [0, 7.5],
    components: single("vat", "VAT"),
    categories: [zero(), { key: "standard", label: "Standard (7.5%)", rate: 7.5 }],
    description: "Nigeria VAT at 7.5%",
    bannerLabel: "Nigeria VAT",
    bannerIdLabel: "TIN",
  },
  {
    id: "bangladesh_vat",
    name: "Value Added Tax (VAT)",
    shortName: "VAT",
    invoiceLabel: "VAT",
    taxIdLabel: "BIN (Business Identification Number)",
    defaultRate: 15,
    inclusive: false,
    rates: [0, 5, 10, 15],
    components: single("vat", "VAT"),
    categories: [
      zero(),
      { key: "reduced5", label: "Reduced (5%)", rate: 5 },
      { key: "standard", label: "Standard (15%)", rate: 15 },
    ],
    description: "Bangladesh VAT at 15%",
    bannerLabel: "Bangladesh VAT",
    bannerIdLabel: "BIN",
  },
  {
    id: "srilanka_vat",
    name: "Value Added Tax (VAT)",
    shortName: "VAT",
    invoiceLabel: "VAT",
    taxIdLabel: "VAT Registration Number",
    defaultRate: 18,
    inclusive: false,
    rates: [0, 18],
    components: single("vat", "VAT"),
    categories: [zero(), { key: "standard", label: "Standard (18%)", rate: 18 }],
    description: "Sri Lanka VAT at 18%",
    bannerLabel: "Sri Lanka VAT",
    bannerIdLabel: "VRN",
  },
  {
    id: "nepal_vat",
    name: "Value Added Tax (VAT)",
    shortName: "VAT",
    invoiceLabel: "VAT",
    taxIdLabel: "PAN / VAT Number",
    defaultRate: 13,
    inclusive: false,
    rates: [0, 13],
    components: single("vat", "VAT"),
    categories: [zero(), { key: "standard", label: "Standard (13%)", rate: 13 }],
    description: "Nepal VAT at 13%",
    bannerLabel: "Nepal VAT",
    bannerIdLabel: "PAN",
  },
  {
    id: "none",
    name: "No Tax / Not Registered",
    shortName: "",
    invoiceLabel: "",
    taxIdLabel: "Tax ID",
    defaultRate: 0,
    inclusive: false,
    rates: [0],
    components: [],
    categories: [{ key: "none", label: "No Tax (0%)", rate: 0 }],
    description: "No tax applied. Suitable for tax-exempt businesses or countries without VAT/GST.",
    // The banner shows the raw id for a business without a tax system.
    bannerLabel: "none",
    bannerIdLabel: "Tax ID",
  },
];

const BY_ID = new Map(TAX_SYSTEMS.map((s) => [s.id, s]));
const NO_TAX = BY_ID.get("none")!;

/** The system with that id, or "none" for an unknown or missing id. */
export function taxSystemById(id: string | null | undefined): TaxSystem {
  return (id && BY_ID.get(id)) || NO_TAX;
}

/** Whether the id names a system of the catalogue. */
export const isTaxSystemId = (id: unknown): id is string => typeof id === "string" && BY_ID.has(id);

const COUNTRY_GROUPS: Array<[string, string[]]> = [
  ["india_gst", ["India", "IN"]],
  ["uk_vat", ["United Kingdom", "GB", "UK"]],
  [
    "eu_vat",
    [
      "Germany", "DE", "France", "FR", "Italy", "IT", "Spain", "ES", "Netherlands", "NL", "Belgium", "BE",
      "Poland", "PL", "Sweden", "SE", "Portugal", "PT", "Austria", "AT", "Denmark", "DK", "Finland", "FI",
      "Greece", "GR", "Czech Republic", "CZ", "Romania", "RO", "Hungary", "HU", "Ireland", "IE",
    ],
  ],
  ["us_sales_tax", ["United States", "US", "USA"]],
  ["canada_gst_hst", ["Canada", "CA"]],
  ["australia_gst", ["Australia", "AU"]],
  ["gcc_vat", ["United Arab Emirates", "UAE", "AE", "Saudi Arabia", "SA", "Bahrain", "BH", "Kuwait", "KW", "Oman", "OM", "Qatar", "QA"]],
  ["singapore_gst", ["Singapore", "SG"]],
  ["nz_gst", ["New Zealand", "NZ"]],
  ["sa_vat", ["South Africa", "ZA"]],
  ["malaysia_sst", ["Malaysia", "MY"]],
  ["japan_ct", ["Japan", "JP"]],
  ["mexico_iva", ["Mexico", "MX"]],
  ["brazil_vat", ["Brazil", "BR"]],
  ["ph_vat", ["Philippines", "PH"]],
  ["indonesia_ppn", ["Indonesia", "ID"]],
  ["thailand_vat", ["Thailand", "TH"]],
  ["pakistan_gst", ["Pakistan", "PK"]],
  ["kenya_vat", ["Kenya", "KE"]],
  ["nigeria_vat", ["Nigeria", "NG"]],
  ["none", ["Ghana", "GH", "Tanzania", "TZ", "Uganda", "UG"]],
  ["bangladesh_vat", ["Bangladesh", "BD"]],
  ["srilanka_vat", ["Sri Lanka", "LK"]],
  ["nepal_vat", ["Nepal", "NP"]],
];

/** Country name or code, as written in the table above, to system id. */
export const COUNTRY_TAX_SYSTEMS: Readonly<Record<string, string>> = Object.freeze(
  Object.fromEntries(COUNTRY_GROUPS.flatMap(([id, names]) => names.map((n) => [n, id]))),
);

const capitalise = (w: string) => w.charAt(0).toUpperCase() + w.slice(1).toLowerCase();

/**
 * The tax system of a country, by name or code: the text as written, then "Sentence case", then
 * upper case (codes), then every word capitalised. Anything unknown has no tax.
 */
export function taxSystemForCountry(country: string | null | undefined): TaxSystem {
  if (typeof country !== "string") return NO_TAX;
  const text = country.trim();
  if (!text) return NO_TAX;
  const tries = [text, capitalise(text), text.toUpperCase(), text.split(/\s+/).map(capitalise).join(" ")];
  for (const t of tries) {
    if (Object.prototype.hasOwnProperty.call(COUNTRY_TAX_SYSTEMS, t)) return taxSystemById(COUNTRY_TAX_SYSTEMS[t]);
  }
  return NO_TAX;
}

export interface TaxSystemOption extends TaxSystem {
  /** The name, followed by the system's short label when another system has the same name. */
  label: string;
}

/**
 * Every system once, for pickers, sorted by name. Systems that share a name (the VAT and GST
 * families) carry their short label so they can be told apart.
 */
export function listTaxSystems(): TaxSystemOption[] {
  const nameCount = new Map<string, number>();
  for (const s of TAX_SYSTEMS) nameCount.set(s.name, (nameCount.get(s.name) ?? 0) + 1);
  return TAX_SYSTEMS.map((s) => ({
    ...s,
    label: (nameCount.get(s.name) ?? 0) > 1 ? `${s.name} — ${s.bannerLabel}` : s.name,
  })).sort((a, b) => a.name.localeCompare(b.name, "en") || a.label.localeCompare(b.label, "en"));
}
