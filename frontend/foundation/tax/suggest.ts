// Suggests a product's tax rate from words in its name and description.
import type { TaxCategory, TaxSystem } from "./catalogue";

export type SuggestionConfidence = "high" | "medium" | "low";

export interface RateSuggestion {
  rate: number;
  label: string;
  confidence: SuggestionConfidence;
  basis: string;
}

const ESSENTIAL = [
  "medicine", "medication", "medical", "hospital", "clinic", "drug", "pharmaceutical", "tablet", "capsule",
  "syrup", "injection", "vaccine", "bandage", "surgical", "paracetamol", "antibiotic", "prescription", "otc",
  "vitamin", "supplement", "rice", "wheat", "flour", "bread", "milk", "egg", "butter", "salt", "vegetable",
  "fruit", "grain", "pulse", "lentil", "dal", "cereal", "fresh produce", "meat", "fish", "poultry", "book",
  "textbook", "education", "school", "stationery", "pencil", "notebook", "baby food", "infant", "nappy",
  "diaper", "export", "sanitary", "sanitation", "water supply", "public transport", "newspaper", "charity",
];

const LUXURY = [
  "car", "automobile", "vehicle", "motor vehicle", "bike", "motorcycle", "yacht", "aircraft", "tobacco",
  "cigarette", "cigar", "bidi", "alcohol", "liquor", "beer", "wine", "spirits", "whiskey", "vodka", "luxury",
  "premium", "gold jewellery", "jewellery", "jewelry", "diamond", "watches luxury", "gaming console", "casino",
  "lottery", "perfume", "deodorant", "hair dye", "shampoo premium", "air conditioner", "ac unit", "dishwasher",
];

const REDUCED = [
  "restaurant", "cafe", "coffee", "tea", "juice", "snack", "sandwich", "pizza", "fast food", "takeaway",
  "food delivery", "beverage", "cloth", "garment", "apparel", "cotton fabric", "footwear", "shoe", "sandal",
  "children clothing", "kids wear", "cooking oil", "sugar", "jam", "pickle", "sauce", "spice", "masala",
  "transport", "hotel accommodation", "construction", "works contract", "agarbatti", "dhoop", "namkeen",
  "wheelchair", "hearing aid", "spectacles",
];

const STANDARD = [
  "electronics", "mobile", "phone", "laptop", "computer", "tablet device", "software", "it services", "internet",
  "telecom", "furniture", "sofa", "chair", "table", "bed", "mattress", "appliance", "refrigerator",
  "washing machine", "air cooler", "paint", "coating", "plastic", "packaging", "engineering", "machinery",
  "tools", "equipment", "financial services", "insurance", "banking", "professional services", "consulting",
  "accounting", "legal", "advertising", "marketing", "digital",
];

const escape = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/**
 * A term matches where it starts a word and ends one, allowing the usual inflections
 * ("tablets", "shoes", "clothing"), so "car" finds "cars" but not "carrot" or "scarf".
 */
const matcher = (terms: string[]) =>
  new RegExp(`(?:^|[^\\p{L}\\p{N}])(?:${terms.map(escape).join("|")})(?:s|es|ing)?(?![\\p{L}\\p{N}])`, "u");

const ESSENTIAL_RE = matcher(ESSENTIAL);
const LUXURY_RE = matcher(LUXURY);
const REDUCED_RE = matcher(REDUCED);
const STANDARD_RE = matcher(STANDARD);

const findCategory = (system: TaxSystem, test: (c: TaxCategory) => boolean) => system.categories.find(test);

export function suggestTaxRate(
  name: string | null | undefined,
  description: string | null | undefined,
  system: TaxSystem | null | undefined,
): RateSuggestion {
  if (!system || system.id === "none") {
    return { rate: 0, label: "No Tax", confidence: "high", basis: "Tax disabled" };
  }
  const text = `${name ?? ""} ${description ?? ""}`.toLowerCase();

  if (ESSENTIAL_RE.test(text)) {
    const c = findCategory(system, (c) => c.rate === 0);
    return { rate: 0, label: c?.label ?? "Exempt (0%)", confidence: "high", basis: "Essential / zero-rated item" };
  }
  if (LUXURY_RE.test(text)) {
    const c = findCategory(system, (c) => c.key === "luxury" || c.key === "standard28" || c.rate >= 25);
    const rate = c?.rate ?? system.defaultRate;
    return { rate, label: c?.label ?? `Luxury (${rate}%)`, confidence: "high", basis: "Luxury / sin goods category" };
  }
  if (REDUCED_RE.test(text)) {
    const c = findCategory(system, (c) => c.key === "reduced" || c.key === "reduced5" || c.key === "essential");
    const rate = c?.rate ?? system.defaultRate;
    return { rate, label: c?.label ?? `Reduced (${rate}%)`, confidence: "medium", basis: "Food / basic goods / services" };
  }
  if (STANDARD_RE.test(text)) {
    const c = findCategory(system, (c) => c.key === "standard" || c.key === "standard18");
    const rate = c?.rate ?? system.defaultRate;
    return { rate, label: c?.label ?? `Standard (${rate}%)`, confidence: "medium", basis: "General goods & services" };
  }
  return {
    rate: system.defaultRate,
    label: `Default (${system.defaultRate}%)`,
    confidence: "low",
    basis: "Default rate applied",
  };
}
