import { describe, expect, it } from "vitest";
import { BUSINESS_CATEGORIES, INDUSTRY_PROFILES, businessTypeProfile, composeNavigation, deriveBusinessType } from "./businessTypes";

describe("business type", () => {
  it.each([
    ["nothing known", {}, "retail"],
    ["own type alone", { business_type: "wholesale" }, "wholesale"],
    ["Food & Beverage category over an own retail type", { category: "Food & Beverage", business_type: "retail" }, "restaurant"],
    ["Retail category with an own service type", { category: "Retail", business_type: "service" }, "service"],
    ["a sub-category beats the category", { category: "Retail", industry: "Salon & Spa" }, "service"],
    ["Hospitality is a restaurant", { category: "Hospitality", industry: "Guest House" }, "restaurant"],
    ["a retail sub-category leaves the own type", { category: "Retail", industry: "Grocery Store", business_type: "manufacturing" }, "manufacturing"],
    ["an unknown own type is ignored", { category: "Others", business_type: "spaceship" }, "retail"],
    ["names are matched exactly", { category: "food & beverage" }, "retail"],
    ["inherited object keys are not categories", { category: "constructor" }, "retail"],
  ])("%s", (_name, business, expected) => {
    expect(deriveBusinessType(business)).toBe(expected);
  });

  it.each([
    ["the industry profile's label", { category: "Food & Beverage", industry: "Cloud Kitchen" }, "Cloud Kitchen"],
    ["the category label", { category: "Specialty Stores" }, "Specialty Store"],
    ["the type label", { category: "Wholesale & Distribution" }, "Wholesale / Distribution"],
    ["a custom industry falls back", { category: "Professional Services", industry: "Astrology" }, "Professional Services"],
  ])("typeLabel: %s", (_name, business, label) => {
    expect(businessTypeProfile(business).typeLabel).toBe(label);
  });
});

describe("navigation composition", () => {
  it("every type has reports and customers; professional has no register", () => {
    for (const type of ["retail", "restaurant", "service", "wholesale", "manufacturing", "professional"] as const) {
      const nav = composeNavigation(type);
      expect(nav.overview).toEqual(["/reports"]);
      expect(nav.relationships).toEqual(["/customers"]);
    }
    expect(composeNavigation("professional").commerce).not.toContain("/pos");
    expect(composeNavigation("restaurant").operations).toContain("/kitchen-board");
  });

  it("Cloud Kitchen hides the register and opens new orders on the order intake", () => {
    const p = businessTypeProfile({ category: "Food & Beverage", industry: "Cloud Kitchen" });
    const all = Object.values(p.navConfig).flat();
    for (const hidden of ["/pos", "/dine-in", "/tables", "/manufacturing"]) expect(all).not.toContain(hidden);
    expect(all).toContain("/order-intake");
    expect(p.quickActions.map((a) => a.label)).toEqual(["New Order", "New Invoice", "Add Expense", "Record Payment"]);
    expect(p.quickActions[0].action).toBe("navigate:/order-intake");
    expect(p.kpiLabels).toEqual({ revenue: "Total Revenue", customers: "Channels", invoices: "Online Orders", stock: "Low Ingredients" });
    expect(p.terminology).toEqual({ customer: "Channel", invoice: "Order" });
  });

  it("shown paths are appended once: to operations, and finance for the finance list", () => {
    const guest = businessTypeProfile({ category: "Hospitality", industry: "Guest House" }).navConfig;
    expect(guest.operations).toEqual(["/inventory", "/purchases", "/reservations"]);
    const firm = businessTypeProfile({ category: "Professional Services", industry: "Accounting & Tax Firm" }).navConfig;
    expect(firm.commerce).toEqual(["/invoices", "/credit-notes", "/payments", "/expenses"]);
    expect(firm.operations).toEqual(["/time-tracking", "/client-portal"]);
    expect(firm.finance).toEqual(["/accounting", "/tax", "/ledger", "/ageing"]);
    // A path already present is not added twice.
    expect(composeNavigation("retail", { navShowFinance: ["/ageing"], navShow: ["/inventory"] })).toEqual(composeNavigation("retail"));
  });

  it("pharmacy: appointments shown, the type's stock label overridden by the profile", () => {
    const p = businessTypeProfile({ category: "Pharmacy & Healthcare Retail", industry: "Pharmacy / Medical Store" });
    expect(p.businessType).toBe("retail");
    expect(p.navConfig.operations).toEqual(["/inventory", "/purchases", "/loyalty", "/appointments"]);
    expect(p.kpiLabels.stock).toBe("Low / Expiring Stock");
    expect(p.kpiLabels.customers).toBe("Customers");
    expect(p.posDefault).toBe("scan");
    expect(p.appointmentServices).toHaveLength(5);
  });

  it("type defaults: service hides stock, professional shows Projects as coming soon", () => {
    expect(businessTypeProfile({ business_type: "service" }).kpiLabels.stock).toBeNull();
    expect(businessTypeProfile({ business_type: "professional" }).comingSoon).toEqual([{ label: "Projects", badge: "Soon" }]);
    expect(businessTypeProfile({ business_type: "retail" }).comingSoon).toEqual([]);
    expect(businessTypeProfile({ business_type: "wholesale" }).quickActions.map((a) => a.label)).toEqual([
      "New Invoice", "Add Party", "Record Payment", "New Purchase", "Add Expense", "Add Product",
    ]);
  });

  it("every industry offered at onboarding has a profile, and every profile is offered", () => {
    const offered = BUSINESS_CATEGORIES.flatMap((c) => c.industries);
    expect(new Set(offered).size).toBe(72);
    expect(Object.keys(INDUSTRY_PROFILES).sort()).toEqual([...offered].sort());
  });
});
