// What completing the set-up writes: the business record, its first store, and the business
// defaults the server seeds.
import type { Business, UserProfile } from "../../auth";
import { autoCreateBusiness, createStore, deriveBusinessType, invalidateStoreCache, listStores, seedBusinessDefaults, storeCodeFromName, updateStore } from "../../business";
import { supabase } from "../../data";
import { taxSystemById } from "../../tax";

export interface SetupForm {
  name: string;
  category: string;
  industry: string;
  country: string;
  currency: string;
  taxSystem: string;
  timezone: string;
  storeName: string;
}

/** Country → currency for the countries the tax catalogue knows; others keep the picked one. */
export const COUNTRY_CURRENCIES: Record<string, string> = {
  India: "INR", "United Kingdom": "GBP", "United States": "USD", Canada: "CAD", Australia: "AUD", Singapore: "SGD",
  "New Zealand": "NZD", "South Africa": "ZAR", Japan: "JPY", Mexico: "MXN", Brazil: "BRL", Germany: "EUR", France: "EUR",
  Italy: "EUR", Spain: "EUR", Netherlands: "EUR", Belgium: "EUR", Portugal: "EUR", Austria: "EUR", Finland: "EUR",
  Greece: "EUR", Ireland: "EUR",
};

export function validateSetup(form: SetupForm, zoneValid: (z: string) => boolean): string | null {
  if (!form.name.trim()) return "Enter your business name.";
  if (!form.category) return "Choose a category.";
  if (!form.country.trim()) return "Choose a country.";
  if (!form.currency) return "Choose a currency.";
  if (!zoneValid(form.timezone.trim())) return "Choose a valid time zone.";
  if (!form.storeName.trim()) return "Name your first store.";
  return null;
}

/** The business columns the set-up writes. */
export function setupPatch(form: SetupForm): Partial<Business> {
  const system = taxSystemById(form.taxSystem);
  const industry = form.industry || null;
  return {
    name: form.name.trim(),
    category: form.category,
    industry,
    sub_category: industry,
    business_type: deriveBusinessType({ category: form.category, industry }),
    country: form.country.trim(),
    currency: form.currency,
    tax_system: system.id,
    default_tax_rate: system.defaultRate,
    tax_inclusive: system.inclusive,
    timezone: form.timezone.trim(),
    setup_completed: true,
  };
}

/**
 * Completes the set-up. A business that could not be created at sign-up is created now. The first
 * store is the one the server seeded (renamed) when there is exactly one, else a new one.
 */
export async function completeSetup(
  form: SetupForm,
  business: Business | null,
  profile: UserProfile | null,
  userId: string,
): Promise<Business> {
  let target = business;
  if (!target) {
    if (!profile) throw new Error("Your profile is not loaded yet. Reload the page and try again.");
    target = await autoCreateBusiness(profile, userId);
    if (!target) throw new Error("The business could not be created. Please try again.");
  }
  const businessId = target.id;
  await seedBusinessDefaults(businessId);

  const storeName = form.storeName.trim();
  const code = storeCodeFromName(storeName);
  invalidateStoreCache(businessId);
  const stores = await listStores(businessId);
  if (stores.length === 1) await updateStore(stores[0].id, { name: storeName, code }, businessId);
  else if (stores.length === 0) await createStore({ name: storeName, code, store_type: "retail", is_sellable: true }, businessId);

  const patch = setupPatch(form);
  const { error } = await supabase.from("businesses").update(patch).eq("id", businessId);
  if (error) throw error;
  return { ...target, ...patch } as Business;
}
