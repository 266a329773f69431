import { act, render, renderHook, waitFor } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import type { ReactNode } from "react";

const h = vi.hoisted(() => ({
  auth: {} as Record<string, unknown>,
  update: vi.fn(),
  eq: vi.fn(),
  rpc: vi.fn(),
  maybeSingle: vi.fn(),
  invalidate: vi.fn(),
}));

vi.mock("../auth", () => ({ useAuthState: () => h.auth }));
vi.mock("../data", () => ({ invalidateAfterTaxConfig: h.invalidate }));
vi.mock("../data/client", () => ({
  supabase: {
    rpc: h.rpc,
    from: () => ({
      update: (patch: unknown) => {
        h.update(patch);
        return { eq: h.eq };
      },
      select: () => ({ eq: () => ({ maybeSingle: h.maybeSingle }) }),
    }),
  },
}));

import { CurrencyProvider, useCurrency } from "./CurrencyProvider";
import { TaxProvider, useTax } from "./TaxProvider";
import { loadBusinessTaxSettings, taxBannerLabels } from "./businessTax";
import { currentCurrencyCode, setCurrentCurrencyCode } from "./currency";

function signedIn(business: Record<string, unknown> | null) {
  h.auth = {
    business,
    user: { id: "u1" },
    loading: false,
    backgroundLoading: false,
    refreshProfile: vi.fn(async () => undefined),
    updateBusiness: vi.fn((patch: Record<string, unknown>) => {
      h.auth = { ...h.auth, business: { ...(h.auth.business as object), ...patch } };
    }),
  };
}

const client = new QueryClient();
const wrap = (Provider: typeof TaxProvider) =>
  function Wrapper({ children }: { children: ReactNode }) {
    return (
      <QueryClientProvider client={client}>
        <Provider>{children}</Provider>
      </QueryClientProvider>
    );
  };

beforeEach(() => {
  vi.clearAllMocks();
  setCurrentCurrencyCode("USD");
});

describe("TaxProvider", () => {
  it.each([
    // business, active system, default rate, tax number
    [{ id: "b", country: "India", tax_system: "none" }, "india_gst", 18, ""],
    [{ id: "b", country: "Ghana", tax_system: null }, "none", 0, ""],
    [{ id: "b", country: "germany" }, "eu_vat", 20, ""],
    [{ id: "b", country: "India", tax_system: "uk_vat", default_tax_rate: 5, tax_id: "GB1" }, "uk_vat", 5, "GB1"],
    [{ id: "b", country: "Canada", tax_system: "retired_system" }, "canada_gst_hst", 13, ""],
    [{ id: "b", country: "Japan", default_tax_rate: "8" }, "japan_ct", 8, ""],
    [null, "none", 0, ""],
  ])("business %j → %s at %d%%", (business, id, rate, taxNumber) => {
    signedIn(business);
    const { result } = renderHook(() => useTax(), { wrapper: wrap(TaxProvider) });
    expect(result.current).toMatchObject({ activeSystemId: id, defaultRate: rate, taxNumber });
  });

  it("exposes the system's labels, options and default-rate application", () => {
    signedIn({ id: "b", country: "IN", tax_inclusive: true });
    const { result } = renderHook(() => useTax(), { wrapper: wrap(TaxProvider) });
    const t = result.current;
    expect([t.taxLabel, t.invoiceLabel, t.getTaxIdLabel(), t.taxInclusive]).toEqual(["GST", "GST", "GSTIN", true]);
    expect(t.rateOptions).toEqual([0, 0.25, 1, 1.5, 3, 5, 7.5, 12, 18, 28]);
    expect(t.applyTax(100).taxLines.map((l) => l.label)).toEqual(["CGST (9%)", "SGST (9%)"]);
    expect(t.applyTax(100, 12, true).totalTax).toBe(12);
    expect([t.getSuggestedRate("", ""), t.getSuggestedRate("Gold jewellery"), t.getSuggestedRate("Milk")]).toEqual([18, 28, 0]);
  });

  it.each([
    ["the business record is patched in place", true],
    ["the business record is not patched yet", false],
  ])("saves the tax settings to the business, refreshes and updates itself when %s", async (_name, patched) => {
    signedIn({ id: "b1", country: "India" });
    if (!patched) h.auth.updateBusiness = undefined;
    h.eq.mockResolvedValue({ error: null });
    const { result, rerender } = renderHook(() => useTax(), { wrapper: wrap(TaxProvider) });
    let answer: unknown;
    await act(async () => {
      answer = await result.current.saveTaxConfig("uk_vat", 5, true);
    });
    rerender();
    expect(answer).toEqual({ success: true });
    expect(h.update).toHaveBeenCalledWith({ tax_system: "uk_vat", default_tax_rate: 5, tax_inclusive: true });
    expect(h.eq).toHaveBeenCalledWith("id", "b1");
    expect(h.invalidate).toHaveBeenCalledWith(client, "b1");
    expect(h.auth.refreshProfile).toHaveBeenCalled();
    expect(result.current).toMatchObject({ activeSystemId: "uk_vat", defaultRate: 5, taxInclusive: true });
  });

  it.each([
    ["a refused write", "uk_vat", 5, { error: { message: "permission denied" } }, "permission denied"],
    ["an unknown system", "mars_vat", 5, null, "Unknown tax system: mars_vat"],
    ["a negative rate", "uk_vat", -1, null, "The tax rate must be a number of 0 or more."],
  ])("reports %s and keeps the settings", async (_name, id, rate, reply, error) => {
    signedIn({ id: "b1", country: "India" });
    h.eq.mockResolvedValue(reply);
    const { result } = renderHook(() => useTax(), { wrapper: wrap(TaxProvider) });
    let answer: unknown;
    await act(async () => {
      answer = await result.current.saveTaxConfig(id, rate, false);
    });
    expect(answer).toEqual({ success: false, error });
    expect(h.invalidate).not.toHaveBeenCalled();
    expect(result.current.activeSystemId).toBe("india_gst");
  });
});

describe("CurrencyProvider", () => {
  it("follows the business's currency, records it as current and lets the page switch", async () => {
    signedIn({ id: "b1", currency: "INR" });
    const { result, rerender } = renderHook(() => useCurrency(), { wrapper: wrap(CurrencyProvider) });
    expect(result.current).toMatchObject({ currencyCode: "INR", currencySymbol: "₹", currencyName: "Indian Rupee" });
    expect(currentCurrencyCode()).toBe("INR");
    expect(result.current.formatAmount(1234.5)).toBe("₹1,234.50");

    act(() => result.current.setCurrency("JPY"));
    expect(result.current.currencyCode).toBe("JPY");
    expect(currentCurrencyCode()).toBe("JPY");

    signedIn({ id: "b2", currency: null });
    rerender();
    await waitFor(() => expect(result.current.currencyCode).toBe("USD"));
    expect(currentCurrencyCode()).toBe("USD");
  });

  it("renders children with the defaults outside a business", () => {
    signedIn(null);
    function Show() {
      return <span>{useCurrency().formatAmount(2)}</span>;
    }
    const { getByText } = render(<Show />, { wrapper: wrap(CurrencyProvider) });
    expect(getByText("$2.00")).toBeInTheDocument();
  });
});

describe("a client's tax settings", () => {
  it.each([
    ["the server call", { data: { tax_system: "uk_vat", tax_id: "GB9", country: "UK" }, error: null }, null],
    ["the business row when the call is missing", { data: null, error: { message: "function not found" } }, { id: "c1", tax_system: "uk_vat", tax_id: "GB9", country: "UK" }],
  ])("come from %s", async (_name, rpcReply, row) => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    h.rpc.mockResolvedValue(rpcReply);
    h.maybeSingle.mockResolvedValue({ data: row, error: null });
    const { data, error } = await loadBusinessTaxSettings("c1");
    expect(error).toBeNull();
    expect(data).toMatchObject({ business_id: "c1", tax_system: "uk_vat", tax_id: "GB9" });
    expect(h.rpc).toHaveBeenCalledWith("get_business_tax_settings", { p_business_id: "c1" });
  });

  it.each([
    [{ tax_system: "uk_vat", country: "India" }, "UK VAT", "VAT No."],
    [{ tax_system: "none", country: "India" }, "India GST", "GSTIN"],
    [{ tax_system: null, country: "Ghana" }, "none", "Tax ID"],
  ])("banner labels for %j", (settings, label, idLabel) => {
    expect(taxBannerLabels(settings)).toEqual({ label, idLabel });
  });
});
