vi.mock("../data/client", async () => ({ supabase: (await import("./testBackend")).backend.client }));

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { UserProfile } from "../auth";
import { autoCreateBusiness, getSecurityPolicy, readReferralCode, saveSecurityPolicy } from "./business";
import { backend } from "./testBackend";

const profile = (): UserProfile => ({ id: "u1", business_id: null, full_name: "Olive", role: "owner", email: "olive@example.test" });
const clearCookie = () => (document.cookie = "kelvora_ref=; expires=Thu, 01 Jan 1970 00:00:00 GMT; path=/");

beforeEach(() => {
  backend.reset();
  sessionStorage.clear();
  clearCookie();
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});
afterEach(() => vi.restoreAllMocks());

describe("autoCreateBusiness", () => {
  it("creates the business, links the profile, seeds it and attributes the referral", async () => {
    document.cookie = "kelvora_ref=%20SPRING%2024%20; path=/";
    backend.handlers.table.businesses = () => ({ data: { id: "b-new", name: "My Business", setup_completed: false } });
    const p = profile();
    const created = await autoCreateBusiness(p, "u1");
    await new Promise((r) => setTimeout(r, 0));

    expect(created?.id).toBe("b-new");
    expect(p.business_id).toBe("b-new");
    const insert = backend.op(backend.calls.find((c) => c.table === "businesses"), "insert")?.[0][0] as Record<string, unknown>;
    expect(insert).toMatchObject({ name: "My Business", email: "olive@example.test", setup_completed: false, created_by: "u1" });
    expect(typeof insert.timezone).toBe("string");
    const link = backend.calls.find((c) => c.table === "user_profiles");
    expect(backend.op(link, "update")?.[0][0]).toEqual({ business_id: "b-new" });
    expect(link?.ops).toContainEqual(["eq", ["id", "u1"]]);
    expect(backend.calls.find((c) => c.rpc === "seed_business_defaults")?.args).toEqual({ p_business_id: "b-new" });
    expect(backend.client.functions.invoke).toHaveBeenCalledWith("attribute-referral", {
      body: { business_id: "b-new", referral_code: "SPRING 24" },
      headers: undefined,
    });
  });

  it.each([
    ["the insert fails", { businesses: { error: { message: "denied" } } }],
    ["the profile cannot be linked", { businesses: { data: { id: "b-new" } }, user_profiles: { error: { message: "denied" } } }],
  ])("returns no business when %s, and seeds nothing", async (_name, answers) => {
    for (const [table, answer] of Object.entries(answers)) backend.handlers.table[table] = () => answer;
    const p = profile();
    expect(await autoCreateBusiness(p, "u1")).toBeNull();
    expect(p.business_id).toBeNull();
    expect(backend.calls.some((c) => c.rpc === "seed_business_defaults")).toBe(false);
    expect(console.error).toHaveBeenCalledWith("Auto-create business failed:", expect.anything());
  });

  it("the referral code falls back to this tab's stored code", () => {
    expect(readReferralCode()).toBeNull();
    sessionStorage.setItem("affiliate_ref", " TAB1 ");
    expect(readReferralCode()).toBe("TAB1");
  });
});

describe("security policy", () => {
  it("is saved for the business with the time of the change", async () => {
    await saveSecurityPolicy("b1", { require_2fa: true, business_id: "other" });
    const call = backend.calls[0];
    expect(call.table).toBe("security_policies");
    const [row, options] = backend.op(call, "upsert")![0] as [Record<string, unknown>, unknown];
    expect(row).toMatchObject({ require_2fa: true, business_id: "b1" });
    expect(Number.isNaN(Date.parse(String(row.updated_at)))).toBe(false);
    expect(options).toEqual({ onConflict: "business_id" });
    await expect(saveSecurityPolicy(null, {})).rejects.toThrow("businessId required");
    await expect(getSecurityPolicy("")).rejects.toThrow("businessId required");
  });
});
