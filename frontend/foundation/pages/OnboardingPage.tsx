// The owner's business set-up: what the business is, where it trades, its currency, tax and time
// zone, and its first store. Completing it opens the dashboard.
import { useMemo, useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { useQueryClient } from "@tanstack/react-query";
import { useAuthState } from "../auth";
import { BUSINESS_CATEGORIES, invalidateStoreCache } from "../business";
import { COUNTRY_TAX_SYSTEMS, CURRENCIES, listTaxSystems, setCurrentCurrencyCode, taxSystemForCountry } from "../tax";
import { browserTimeZone, isValidTimeZone, setBusinessTimeZone } from "../time";
import { COUNTRY_CURRENCIES, completeSetup, validateSetup, type SetupForm } from "./onboarding/setup";
import { FormMessage } from "./auth/AuthLayout";
import "./pages.css";

// Country names the tax catalogue knows (codes left out), then any other country typed in.
const COUNTRIES = Object.keys(COUNTRY_TAX_SYSTEMS)
  .filter((c) => c.length > 3)
  .sort((a, b) => a.localeCompare(b, "en"));

function zoneList(): string[] {
  try {
    return (Intl as unknown as { supportedValuesOf?: (k: string) => string[] }).supportedValuesOf?.("timeZone") ?? [];
  } catch {
    return [];
  }
}

export default function OnboardingPage() {
  const { business, profile, user, updateBusiness, refreshProfile, signOut } = useAuthState();
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  const taxSystems = useMemo(() => listTaxSystems(), []);
  const zones = useMemo(zoneList, []);
  const [form, setForm] = useState<SetupForm>(() => {
    const country = typeof business?.country === "string" ? business.country : "";
    return {
      name: business?.name && business.name !== "My Business" ? business.name : "",
      category: "",
      industry: "",
      country,
      currency: (typeof business?.currency === "string" && business.currency) || COUNTRY_CURRENCIES[country] || "USD",
      taxSystem: taxSystemForCountry(country).id,
      timezone: (business?.timezone && business.timezone !== "UTC" ? business.timezone : null) ?? browserTimeZone() ?? "UTC",
      storeName: "Main Store",
    };
  });
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const industries = BUSINESS_CATEGORIES.find((c) => c.name === form.category)?.industries ?? [];
  const set = <K extends keyof SetupForm>(key: K, value: SetupForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  const chooseCountry = (country: string) =>
    setForm((f) => ({
      ...f,
      country,
      taxSystem: taxSystemForCountry(country).id,
      currency: COUNTRY_CURRENCIES[country] ?? f.currency,
    }));

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const invalid = validateSetup(form, isValidTimeZone);
    if (invalid) {
      setError(invalid);
      return;
    }
    if (!user) return;
    setSaving(true);
    setError(null);
    try {
      const done = await completeSetup(form, business, profile, user.id);
      setBusinessTimeZone(done.timezone ?? null);
      setCurrentCurrencyCode(done.currency ?? null);
      updateBusiness(done);
      invalidateStoreCache(done.id);
      await queryClient.invalidateQueries({ queryKey: ["stores", done.id] });
      await refreshProfile();
      navigate("/", { replace: true });
    } catch (err) {
      console.error("[onboarding] set-up failed:", err);
      const message = (err as { message?: unknown } | null)?.message;
      setError(typeof message === "string" && message ? message : "The set-up could not be saved. Please try again.");
      setSaving(false);
    }
  };

  return (
    <div className="center-screen">
      <section className="card auth-card onboarding-card" aria-labelledby="onboarding-title">
        <h1 id="onboarding-title">Set up your business</h1>
        <p className="muted">A few details and your first store; everything can be changed later in Settings.</p>
        <form onSubmit={(e) => void submit(e)} className="auth-card" style={{ maxWidth: "none" }} noValidate>
          <label>
            Business name
            <input value={form.name} onChange={(e) => set("name", e.target.value)} autoComplete="organization" required />
          </label>
          <label>
            Category
            <select value={form.category} onChange={(e) => setForm((f) => ({ ...f, category: e.target.value, industry: "" }))} required>
              <option value="">Choose a category</option>
              {BUSINESS_CATEGORIES.map((c) => (
                <option key={c.name} value={c.name}>
                  {c.name}
                </option>
              ))}
            </select>
          </label>
          <label>
            Industry
            <select value={form.industry} onChange={(e) => set("industry", e.target.value)} disabled={industries.length === 0}>
              <option value="">{industries.length ? "Choose an industry" : "Choose a category first"}</option>
              {industries.map((i) => (
                <option key={i} value={i}>
                  {i}
                </option>
              ))}
            </select>
          </label>
          <label>
            Country
            <input list="onboarding-countries" value={form.country} onChange={(e) => chooseCountry(e.target.value)} autoComplete="country-name" required />
            <datalist id="onboarding-countries">
              {COUNTRIES.map((c) => (
                <option key={c} value={c} />
              ))}
            </datalist>
          </label>
          <label>
            Currency
            <select value={form.currency} onChange={(e) => set("currency", e.target.value)}>
              {CURRENCIES.map((c) => (
                <option key={c.code} value={c.code}>
                  {c.code} — {c.name}
                </option>
              ))}
            </select>
          </label>
          <label>
            Tax system
            <select value={form.taxSystem} onChange={(e) => set("taxSystem", e.target.value)}>
              {taxSystems.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.label}
                </option>
              ))}
            </select>
          </label>
          <label>
            Time zone
            <input list="onboarding-zones" value={form.timezone} onChange={(e) => set("timezone", e.target.value)} required />
            <datalist id="onboarding-zones">
              {zones.map((z) => (
                <option key={z} value={z} />
              ))}
            </datalist>
          </label>
          <label>
            First store
            <input value={form.storeName} onChange={(e) => set("storeName", e.target.value)} placeholder="e.g. Downtown Branch" required />
          </label>
          <FormMessage error={error} />
          <button className="btn btn-primary" type="submit" disabled={saving}>
            {saving ? "Setting up..." : "Finish set-up"}
          </button>
        </form>
        <button className="btn" type="button" onClick={() => void signOut()}>
          Sign out
        </button>
      </section>
    </div>
  );
}
