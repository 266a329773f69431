// Business types and industry profiles: which type a business is, how its navigation is composed,
// and the labels, quick actions and words its screens use.

export const BUSINESS_TYPES = ["retail", "restaurant", "service", "wholesale", "manufacturing", "professional"] as const;
export type BusinessType = (typeof BUSINESS_TYPES)[number];
export const isBusinessType = (v: unknown): v is BusinessType => typeof v === "string" && (BUSINESS_TYPES as readonly string[]).includes(v);

export type NavGroupKey = "overview" | "commerce" | "operations" | "finance" | "relationships" | "compliance";
export type NavConfig = Record<NavGroupKey, string[]>;
export const NAV_GROUP_KEYS: NavGroupKey[] = ["overview", "commerce", "operations", "finance", "relationships", "compliance"];

export interface QuickAction {
  key: string;
  label: string;
  icon: string;
  /** "navigate:<path>" or "modal:<name>". */
  action: string;
}

export interface KpiLabels {
  revenue: string;
  customers: string;
  invoices: string;
  /** Null hides the stock figure. */
  stock: string | null;
}

export interface Terminology {
  customer: string;
  invoice: string;
}

export type Trait = "weighed" | "variants" | "serial" | "jewelry" | "pharmacy";

export interface IndustryProfile {
  label?: string;
  navHide?: string[];
  navShow?: string[];
  navShowFinance?: string[];
  traits?: Trait[];
  kpiLabels?: Partial<KpiLabels>;
  posDefault?: "scan" | "grid";
  seedCategories?: string[];
  terminology?: Partial<Terminology>;
  highlights?: string[];
  quickActions?: QuickAction[];
  appointmentServices?: string[];
}

export interface ComingSoonEntry {
  label: string;
  badge: string;
}

export interface BusinessTypeProfile {
  businessType: BusinessType;
  industryProfile: IndustryProfile | null;
  typeLabel: string;
  category: string | null;
  industry: string | null;
  navConfig: NavConfig;
  quickActions: QuickAction[];
  kpiLabels: KpiLabels;
  posDefault: "scan" | "grid" | null;
  seedCategories: string[] | null;
  appointmentServices: string[] | null;
  terminology: Terminology | null;
  comingSoon: ComingSoonEntry[];
}

// ---- derivation ------------------------------------------------------------------------------

export const CATEGORY_TYPES: Record<string, BusinessType> = {
  Retail: "retail",
  "Food & Beverage": "restaurant",
  "Pharmacy & Healthcare Retail": "retail",
  "Wholesale & Distribution": "wholesale",
  "Manufacturing & Production": "manufacturing",
  "Professional Services": "professional",
  "Services with Billing Counter": "service",
  Hospitality: "restaurant",
  "Specialty Stores": "retail",
  Others: "retail",
};

export const SUB_CATEGORY_TYPES: Record<string, BusinessType> = {
  Bakery: "restaurant",
  "Cloud Kitchen": "restaurant",
  "Food Truck": "restaurant",
  "Clinic with Billing Counter": "service",
  "Diagnostic Center with Billing": "service",
  "Veterinary Store / Clinic": "service",
  "Salon & Spa": "service",
  "Beauty Clinic": "service",
  "Repair & Maintenance Shop": "service",
  "Laundry / Dry Cleaning": "service",
  "Printing & Photocopy Shop": "service",
  "Travel Booking Counter": "service",
  "Service Center": "service",
  "FMCG Distributor": "wholesale",
  "Pharmaceutical Distributor": "wholesale",
  "Electronics Distributor": "wholesale",
  "Textile Distributor": "wholesale",
  "General Wholesale Trader": "wholesale",
  "Import & Export Trader": "wholesale",
};

const own = <T,>(map: Record<string, T>, key: string | null | undefined): T | undefined =>
  key && Object.prototype.hasOwnProperty.call(map, key) ? map[key] : undefined;

/** The type of a business: a non-retail type its industry or category implies, else its own type. */
export function deriveBusinessType(b: { category?: unknown; industry?: unknown; business_type?: unknown } | null | undefined): BusinessType {
  const industry = typeof b?.industry === "string" ? b.industry : null;
  const category = typeof b?.category === "string" ? b.category : null;
  const derived = own(SUB_CATEGORY_TYPES, industry) ?? own(CATEGORY_TYPES, category) ?? "retail";
  if (derived !== "retail") return derived;
  return isBusinessType(b?.business_type) ? b.business_type : derived;
}

// ---- navigation ------------------------------------------------------------------------------

const RETAIL_COMMERCE = ["/pos", "/invoices", "/sales-orders", "/credit-notes", "/payments", "/expenses"];

const TYPE_NAV: Record<BusinessType, Pick<NavConfig, "commerce" | "operations" | "finance" | "compliance">> = {
  retail: {
    commerce: RETAIL_COMMERCE,
    operations: ["/inventory", "/purchases", "/challans", "/loyalty"],
    finance: ["/accounting", "/tax", "/ledger", "/ageing"],
    compliance: ["/compliance", "/fixed-assets"],
  },
  restaurant: {
    commerce: RETAIL_COMMERCE,
    operations: ["/inventory", "/purchases", "/manufacturing", "/dine-in", "/order-intake", "/tables", "/kitchen", "/kitchen-board", "/recipes", "/loyalty"],
    finance: ["/accounting", "/tax", "/ledger"],
    compliance: ["/compliance"],
  },
  service: {
    commerce: RETAIL_COMMERCE,
    operations: ["/inventory", "/purchases", "/appointments", "/commission", "/memberships", "/loyalty"],
    finance: ["/accounting", "/tax", "/ledger"],
    compliance: ["/compliance", "/fixed-assets"],
  },
  wholesale: {
    commerce: RETAIL_COMMERCE,
    operations: ["/inventory", "/purchases", "/challans"],
    finance: ["/accounting", "/tax", "/ledger", "/ageing"],
    compliance: ["/compliance", "/fixed-assets"],
  },
  manufacturing: {
    commerce: RETAIL_COMMERCE,
    operations: ["/inventory", "/manufacturing", "/purchases", "/challans"],
    finance: ["/accounting", "/tax", "/ledger", "/ageing"],
    compliance: ["/compliance", "/fixed-assets"],
  },
  professional: {
    commerce: ["/invoices", "/sales-orders", "/credit-notes", "/payments", "/expenses"],
    operations: ["/purchases", "/appointments", "/time-tracking", "/client-portal"],
    finance: ["/accounting", "/tax", "/ledger"],
    compliance: ["/compliance", "/fixed-assets"],
  },
};

/** The type's groups with the profile's hidden paths removed and its extra paths appended. */
export function composeNavigation(type: BusinessType, profile?: IndustryProfile | null): NavConfig {
  const base = TYPE_NAV[type];
  const hide = new Set(profile?.navHide ?? []);
  const nav: NavConfig = {
    overview: ["/reports"],
    commerce: [...base.commerce],
    operations: [...base.operations],
    finance: [...base.finance],
    relationships: ["/customers"],
    compliance: [...base.compliance],
  };
  for (const key of NAV_GROUP_KEYS) nav[key] = nav[key].filter((p) => !hide.has(p));
  const present = () => new Set(NAV_GROUP_KEYS.flatMap((k) => nav[k]));
  for (const p of profile?.navShow ?? []) if (!present().has(p)) nav.operations.push(p);
  for (const p of profile?.navShowFinance ?? []) if (!present().has(p)) nav.finance.push(p);
  return nav;
}

// ---- labels and quick actions ----------------------------------------------------------------

export const TYPE_LABELS: Record<BusinessType, string> = {
  retail: "Retail Business",
  restaurant: "Food & Beverage",
  service: "Service Business",
  wholesale: "Wholesale / Distribution",
  manufacturing: "Manufacturing",
  professional: "Professional Services",
};

export const CATEGORY_LABELS: Record<string, string> = {
  Hospitality: "Hospitality",
  "Specialty Stores": "Specialty Store",
  "Pharmacy & Healthcare Retail": "Pharmacy / Healthcare",
  "Services with Billing Counter": "Service Business",
};

const kpi = (customers: string, invoices: string, stock: string | null): KpiLabels => ({ revenue: "Total Revenue", customers, invoices, stock });
export const TYPE_KPI_LABELS: Record<BusinessType, KpiLabels> = {
  retail: kpi("Customers", "Invoices", "Low Stock Items"),
  restaurant: kpi("Guests Served", "Orders", "Low Ingredients"),
  service: kpi("Clients", "Service Bills", null),
  wholesale: kpi("Parties", "Invoices", "Low Stock Items"),
  manufacturing: kpi("Customers", "Invoices", "Low Raw Materials"),
  professional: kpi("Clients", "Bills", null),
};

const qa = (key: string, label: string, icon: string, action: string): QuickAction => ({ key, label, icon, action });
const NEW_INVOICE = qa("new_invoice", "New Invoice", "FileText", "navigate:/invoices/new");
const POS_SALE = qa("pos_sale", "POS Sale", "ShoppingCart", "navigate:/pos");
const ADD_CUSTOMER = qa("add_customer", "Add Customer", "UserPlus", "navigate:/customers/new");
const ADD_PRODUCT = qa("add_product", "Add Product", "PackagePlus", "navigate:/inventory/new");
const RECORD_PAYMENT = qa("record_payment", "Record Payment", "CreditCard", "modal:record_payment");
const ADD_EXPENSE = qa("add_expense", "Add Expense", "Receipt", "modal:add_expense");
const ADD_CLIENT = qa("add_client", "Add Client", "UserPlus", "navigate:/customers/new");

export const TYPE_QUICK_ACTIONS: Record<BusinessType, QuickAction[]> = {
  retail: [NEW_INVOICE, POS_SALE, ADD_CUSTOMER, ADD_PRODUCT, RECORD_PAYMENT, ADD_EXPENSE],
  restaurant: [
    qa("new_order", "New Order", "UtensilsCrossed", "navigate:/pos"),
    NEW_INVOICE,
    ADD_EXPENSE,
    RECORD_PAYMENT,
    ADD_CUSTOMER,
    qa("update_stock", "Update Stock", "Package", "navigate:/inventory"),
  ],
  service: [NEW_INVOICE, ADD_CUSTOMER, RECORD_PAYMENT, ADD_EXPENSE],
  wholesale: [
    NEW_INVOICE,
    qa("add_party", "Add Party", "UserPlus", "navigate:/customers/new"),
    RECORD_PAYMENT,
    qa("new_purchase", "New Purchase", "ShoppingBag", "navigate:/purchases"),
    ADD_EXPENSE,
    ADD_PRODUCT,
  ],
  manufacturing: [
    NEW_INVOICE,
    qa("start_batch", "Start Batch", "Factory", "navigate:/manufacturing"),
    ADD_PRODUCT,
    RECORD_PAYMENT,
    qa("buy_materials", "Buy Materials", "ShoppingBag", "navigate:/purchases"),
    ADD_EXPENSE,
  ],
  professional: [NEW_INVOICE, ADD_CLIENT, RECORD_PAYMENT, ADD_EXPENSE],
};

// ---- categories and industry profiles --------------------------------------------------------

/** Categories in the order onboarding offers them, with their industries (sub-categories). */
export const BUSINESS_CATEGORIES: Array<{ name: string; industries: string[] }> = [
  {
    name: "Retail",
    industries: [
      "Grocery Store", "Supermarket", "Convenience Store", "Clothing & Apparel Store", "Footwear Store", "Electronics Store",
      "Mobile Shop", "Furniture Store", "Bookstore & Stationery", "Gift Shop", "Pet Supplies Store", "Hardware Store",
      "Sports & Fitness Store",
    ],
  },
  {
    name: "Food & Beverage",
    industries: ["Restaurant", "Cafe / Coffee Shop", "Bakery", "Fast Food Outlet", "Cloud Kitchen", "Bar / Lounge", "Sweet Shop / Confectionery", "Food Truck"],
  },
  {
    name: "Pharmacy & Healthcare Retail",
    industries: ["Pharmacy / Medical Store", "Clinic with Billing Counter", "Diagnostic Center with Billing", "Veterinary Store / Clinic"],
  },
  {
    name: "Services with Billing Counter",
    industries: ["Salon & Spa", "Beauty Clinic", "Repair & Maintenance Shop", "Service Center", "Laundry / Dry Cleaning", "Printing & Photocopy Shop", "Travel Booking Counter"],
  },
  {
    name: "Wholesale & Distribution",
    industries: ["FMCG Distributor", "Pharmaceutical Distributor", "Electronics Distributor", "Textile Distributor", "General Wholesale Trader", "Import & Export Trader"],
  },
  {
    name: "Manufacturing & Production",
    industries: [
      "Food & Beverage Manufacturer", "Textile & Apparel Manufacturer", "Electronics Manufacturer", "Chemical & Pharmaceutical Manufacturer",
      "Metal & Steel Fabrication", "Furniture Manufacturer", "Plastic & Rubber Products", "Auto Parts Manufacturer",
      "Paper & Packaging Manufacturer", "General Manufacturing",
    ],
  },
  {
    name: "Professional Services",
    industries: [
      "Accounting & Tax Firm", "Legal Services", "Consulting Firm", "IT & Software Services", "Architecture & Engineering",
      "Marketing & Advertising Agency", "HR & Recruitment Firm", "Financial Advisory", "Healthcare / Medical Practice", "Education & Training",
    ],
  },
  { name: "Hospitality", industries: ["Restaurant inside Hotel", "Hotel", "Guest House", "Resort", "Homestay"] },
  {
    name: "Specialty Stores",
    industries: ["Jewelry Store", "Cosmetic Store", "Toy Store", "Home Decor Store", "Bakery Supply Store", "Auto Parts Store", "Agricultural Input Store"],
  },
  { name: "Others", industries: ["General Store", "Multi-category Shop"] },
];

const RETAIL_SIMPLE_HIDE = ["/sales-orders", "/challans", "/ageing"];
const HOTEL_HIDE = ["/manufacturing", "/dine-in", "/order-intake", "/tables", "/kitchen", "/kitchen-board", "/recipes", "/loyalty"];
const CLIENT_WORDS: Partial<Terminology> = { customer: "Client" };
const FOOD_SEEDS = ["Starters", "Main Course", "Breads", "Rice & Biryani", "Desserts", "Beverages"];

const p = (label: string, rest: Omit<IndustryProfile, "label"> = {}): IndustryProfile => ({ label, ...rest });

export const INDUSTRY_PROFILES: Record<string, IndustryProfile> = {
  "Grocery Store": p("Grocery Store", {
    navHide: RETAIL_SIMPLE_HIDE,
    traits: ["weighed"],
    kpiLabels: { customers: "Shoppers", invoices: "Transactions" },
    posDefault: "scan",
    terminology: { customer: "Shopper", invoice: "Receipt" },
    seedCategories: [
      "Fruits & Vegetables", "Dairy & Eggs", "Bakery & Bread", "Staples & Grains", "Snacks", "Beverages",
      "Frozen Foods", "Household", "Baby Care", "Personal Care",
    ],
    highlights: ["Sell loose items by weight", "Scan barcodes at the counter"],
  }),
  Supermarket: p("Supermarket", { traits: ["weighed"], posDefault: "scan", kpiLabels: { customers: "Shoppers" }, terminology: { customer: "Shopper", invoice: "Receipt" } }),
  "Convenience Store": p("Convenience Store", { navHide: RETAIL_SIMPLE_HIDE, posDefault: "scan", terminology: { invoice: "Receipt" } }),
  "Clothing & Apparel Store": p("Clothing & Apparel Store", { traits: ["variants"], posDefault: "scan", seedCategories: ["Men", "Women", "Kids", "Accessories"], highlights: ["Sizes and colours as variants"] }),
  "Footwear Store": p("Footwear Store", { traits: ["variants"], posDefault: "scan", seedCategories: ["Men", "Women", "Kids", "Sports"] }),
  "Electronics Store": p("Electronics Store", { traits: ["serial"], posDefault: "scan", highlights: ["Serial numbers and warranties"] }),
  "Mobile Shop": p("Mobile Shop", { traits: ["serial"], posDefault: "scan", navShow: ["/repairs"], seedCategories: ["Phones", "Accessories", "Chargers", "Cases"] }),
  "Furniture Store": p("Furniture Store", { traits: ["variants"], navShow: ["/sales-orders"] }),
  "Jewelry Store": p("Jewelry Store", { traits: ["jewelry", "weighed"], posDefault: "grid", seedCategories: ["Gold", "Silver", "Diamond", "Platinum"], highlights: ["Weight, purity and making charges"] }),
  "Bookstore & Stationery": p("Bookstore & Stationery", { navHide: RETAIL_SIMPLE_HIDE, posDefault: "scan", seedCategories: ["Books", "Stationery", "Art Supplies", "Office Supplies"] }),
  "Gift Shop": p("Gift Shop", { navHide: RETAIL_SIMPLE_HIDE, posDefault: "grid" }),
  "Pet Supplies Store": p("Pet Supplies Store", { posDefault: "scan", seedCategories: ["Pet Food", "Toys", "Grooming", "Accessories"] }),
  "Hardware Store": p("Hardware Store", { traits: ["weighed"], posDefault: "scan", seedCategories: ["Tools", "Plumbing", "Electrical", "Paint", "Fasteners"] }),
  "Sports & Fitness Store": p("Sports & Fitness Store", { traits: ["variants"], posDefault: "scan" }),
  Restaurant: p("Restaurant", { posDefault: "grid", seedCategories: FOOD_SEEDS, terminology: { customer: "Guest", invoice: "Bill" } }),
  "Cafe / Coffee Shop": p("Cafe / Coffee Shop", { posDefault: "grid", navHide: ["/manufacturing"], seedCategories: ["Coffee", "Tea", "Cold Drinks", "Snacks", "Desserts"] }),
  Bakery: p("Bakery", { posDefault: "grid", traits: ["weighed"], seedCategories: ["Breads", "Cakes", "Pastries", "Cookies"] }),
  "Fast Food Outlet": p("Fast Food Outlet", { posDefault: "grid", navHide: ["/tables", "/dine-in"], seedCategories: ["Burgers", "Pizza", "Sides", "Beverages"] }),
  "Cloud Kitchen": p("Cloud Kitchen", {
    posDefault: "grid",
    navHide: ["/dine-in", "/tables", "/manufacturing", "/pos"],
    quickActions: [qa("new_order", "New Order", "UtensilsCrossed", "navigate:/order-intake"), NEW_INVOICE, ADD_EXPENSE, RECORD_PAYMENT],
    kpiLabels: { invoices: "Online Orders", customers: "Channels" },
    terminology: { invoice: "Order", customer: "Channel" },
    highlights: ["Orders from delivery channels", "No dine-in"],
  }),
  "Bar / Lounge": p("Bar / Lounge", { posDefault: "grid", navHide: ["/manufacturing"], terminology: { customer: "Guest", invoice: "Tab" } }),
  "Sweet Shop / Confectionery": p("Sweet Shop / Confectionery", { posDefault: "grid", traits: ["weighed"], navHide: ["/tables", "/dine-in"] }),
  "Food Truck": p("Food Truck", { posDefault: "grid", navHide: ["/tables", "/dine-in", "/manufacturing", "/kitchen-board"] }),
  "Pharmacy / Medical Store": p("Pharmacy / Medical Store", {
    posDefault: "scan",
    traits: ["pharmacy"],
    navHide: RETAIL_SIMPLE_HIDE,
    navShow: ["/appointments"],
    appointmentServices: ["Vaccination", "Flu Shot", "Medication Review", "Blood Pressure Check", "Health Check"],
    kpiLabels: { invoices: "Sales", stock: "Low / Expiring Stock" },
    terminology: { customer: "Patient" },
    highlights: ["Batches and expiry dates", "Prescription details on the bill"],
  }),
  "Clinic with Billing Counter": p("Clinic", { terminology: { customer: "Patient" }, kpiLabels: { customers: "Patients" }, appointmentServices: ["Consultation", "Follow-up"] }),
  "Diagnostic Center with Billing": p("Diagnostic Center", { terminology: { customer: "Patient", invoice: "Report Bill" }, kpiLabels: { customers: "Patients" } }),
  "Veterinary Store / Clinic": p("Veterinary Clinic", { terminology: { customer: "Pet Owner" }, appointmentServices: ["Check-up", "Vaccination", "Grooming"] }),
  "Salon & Spa": p("Salon & Spa", { posDefault: "grid", appointmentServices: ["Haircut", "Hair Colour", "Facial", "Manicure", "Massage"], terminology: CLIENT_WORDS }),
  "Beauty Clinic": p("Beauty Clinic", { appointmentServices: ["Skin Consultation", "Facial", "Laser Treatment"], terminology: CLIENT_WORDS }),
  "Repair & Maintenance Shop": p("Repair & Maintenance Shop", { navShow: ["/repairs"], traits: ["serial"], terminology: { invoice: "Job Bill" } }),
  "Service Center": p("Service Center", { navShow: ["/repairs"], traits: ["serial"], terminology: { invoice: "Job Bill" } }),
  "Laundry / Dry Cleaning": p("Laundry / Dry Cleaning", { posDefault: "grid", navHide: ["/memberships"], terminology: { invoice: "Order" } }),
  "Printing & Photocopy Shop": p("Printing & Photocopy Shop", { posDefault: "grid", navHide: ["/appointments", "/memberships"] }),
  "Travel Booking Counter": p("Travel Booking Counter", { navHide: ["/inventory", "/loyalty"], terminology: { invoice: "Booking" } }),
  "FMCG Distributor": p("FMCG Distributor", { posDefault: "scan", terminology: { customer: "Retailer" }, kpiLabels: { customers: "Retailers" } }),
  "Pharmaceutical Distributor": p("Pharmaceutical Distributor", { traits: ["pharmacy"], terminology: { customer: "Chemist" }, kpiLabels: { stock: "Low / Expiring Stock" } }),
  "Electronics Distributor": p("Electronics Distributor", { traits: ["serial"] }),
  "Textile Distributor": p("Textile Distributor", { traits: ["variants"] }),
  "General Wholesale Trader": p("General Wholesale Trader"),
  "Import & Export Trader": p("Import & Export Trader", { terminology: { customer: "Buyer" } }),
  "Food & Beverage Manufacturer": p("Food & Beverage Manufacturer", { traits: ["weighed"] }),
  "Textile & Apparel Manufacturer": p("Textile & Apparel Manufacturer", { traits: ["variants"] }),
  "Electronics Manufacturer": p("Electronics Manufacturer", { traits: ["serial"] }),
  "Chemical & Pharmaceutical Manufacturer": p("Chemical & Pharmaceutical Manufacturer", { traits: ["pharmacy"] }),
  "Metal & Steel Fabrication": p("Metal & Steel Fabrication", { traits: ["weighed"] }),
  "Furniture Manufacturer": p("Furniture Manufacturer", { traits: ["variants"] }),
  "Plastic & Rubber Products": p("Plastic & Rubber Products", { traits: ["weighed"] }),
  "Auto Parts Manufacturer": p("Auto Parts Manufacturer", { traits: ["serial"] }),
  "Paper & Packaging Manufacturer": p("Paper & Packaging Manufacturer"),
  "General Manufacturing": p("General Manufacturing"),
  "Accounting & Tax Firm": p("Accounting & Tax Firm", {
    quickActions: [NEW_INVOICE, qa("log_time", "Log Time", "Clock", "navigate:/time-tracking"), ADD_CLIENT, RECORD_PAYMENT],
    navHide: ["/sales-orders", "/purchases", "/appointments"],
    navShowFinance: ["/ageing"],
    terminology: { customer: "Client" },
  }),
  "Legal Services": p("Legal Services", { terminology: { customer: "Client" }, navShowFinance: ["/ageing"] }),
  "Consulting Firm": p("Consulting Firm", { terminology: { customer: "Client" } }),
  "IT & Software Services": p("IT & Software Services", { terminology: { customer: "Client" }, navHide: ["/appointments"] }),
  "Architecture & Engineering": p("Architecture & Engineering", { terminology: { customer: "Client" } }),
  "Marketing & Advertising Agency": p("Marketing & Advertising Agency", { terminology: { customer: "Client" } }),
  "HR & Recruitment Firm": p("HR & Recruitment Firm", { terminology: { customer: "Client" } }),
  "Financial Advisory": p("Financial Advisory", { terminology: { customer: "Client" }, navShowFinance: ["/ageing"] }),
  "Healthcare / Medical Practice": p("Medical Practice", { terminology: { customer: "Patient" }, kpiLabels: { customers: "Patients" } }),
  "Education & Training": p("Education & Training", { terminology: { customer: "Student", invoice: "Fee Receipt" }, kpiLabels: { customers: "Students" } }),
  "Restaurant inside Hotel": p("Hotel Restaurant", { posDefault: "grid", seedCategories: FOOD_SEEDS, terminology: { customer: "Guest", invoice: "Bill" } }),
  Hotel: p("Hotel", { navShow: ["/reservations"], kpiLabels: { customers: "Guests", invoices: "Bookings" }, terminology: { customer: "Guest" } }),
  "Guest House": p("Guest House", { kpiLabels: { customers: "Guests", invoices: "Bookings" }, navHide: HOTEL_HIDE, navShow: ["/reservations"] }),
  Resort: p("Resort", { navShow: ["/reservations"], kpiLabels: { customers: "Guests", invoices: "Bookings" }, terminology: { customer: "Guest" } }),
  Homestay: p("Homestay", { navHide: HOTEL_HIDE, navShow: ["/reservations"], kpiLabels: { customers: "Guests", invoices: "Bookings" } }),
  "Bakery Supply Store": p("Bakery Supply Store", { traits: ["weighed"], posDefault: "scan" }),
  "Auto Parts Store": p("Auto Parts Store", { traits: ["serial"], posDefault: "scan" }),
  "Agricultural Input Store": p("Agricultural Input Store", { traits: ["weighed"], seedCategories: ["Seeds", "Fertilisers", "Pesticides", "Tools"], terminology: { customer: "Farmer" } }),
  "Toy Store": p("Toy Store", { navHide: RETAIL_SIMPLE_HIDE, posDefault: "scan" }),
  "Cosmetic Store": p("Cosmetic Store", { traits: ["variants"], posDefault: "scan" }),
  "Home Decor Store": p("Home Decor Store", { traits: ["variants"] }),
  "General Store": p("General Store", { navHide: RETAIL_SIMPLE_HIDE, traits: ["weighed"], posDefault: "scan" }),
  "Multi-category Shop": p("Multi-category Shop", { posDefault: "scan" }),
};

export const industryProfileOf = (industry: string | null | undefined): IndustryProfile | null => own(INDUSTRY_PROFILES, industry) ?? null;

/** Everything the screens read about the business's type. */
export function businessTypeProfile(
  b: { category?: unknown; industry?: unknown; business_type?: unknown } | null | undefined,
): BusinessTypeProfile {
  const category = typeof b?.category === "string" && b.category ? b.category : null;
  const industry = typeof b?.industry === "string" && b.industry ? b.industry : null;
  const type = deriveBusinessType(b);
  const profile = industryProfileOf(industry);
  const words = profile?.terminology;
  return {
    businessType: type,
    industryProfile: profile,
    typeLabel: profile?.label ?? own(CATEGORY_LABELS, category) ?? TYPE_LABELS[type] ?? "Business",
    category,
    industry,
    navConfig: composeNavigation(type, profile),
    quickActions: profile?.quickActions ?? TYPE_QUICK_ACTIONS[type],
    kpiLabels: { ...TYPE_KPI_LABELS[type], ...(profile?.kpiLabels ?? {}) },
    posDefault: profile?.posDefault ?? null,
    seedCategories: profile?.seedCategories ?? null,
    appointmentServices: profile?.appointmentServices ?? null,
    terminology: words ? { customer: words.customer ?? "Customer", invoice: words.invoice ?? "Invoice" } : null,
    comingSoon: type === "professional" ? [{ label: "Projects", badge: "Soon" }] : [],
  };
}
