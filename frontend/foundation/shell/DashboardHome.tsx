// The dashboard home page: the business at a glance.
import { useQuery } from "@tanstack/react-query";
import { useAuthState } from "../auth";
import { useCurrency, useEffectiveStoreId, useTax } from "../business";
import { queryKeys, supabase } from "../data";
import { useEffectiveUser } from "../routes/effectiveUser";

async function countRows(table: string, businessId: string): Promise<number> {
  const { count, error } = await supabase.from(table).select("id", { count: "exact", head: true }).eq("business_id", businessId);
  if (error) throw error;
  return count ?? 0;
}

/** The business's money settings: its currency (with a sample amount) and its tax system. */
function BusinessSummary() {
  const { currencyCode, currencyName, formatAmount } = useCurrency();
  const { taxSystem, taxLabel, defaultRate, taxInclusive } = useTax();
  return (
    <div className="card dashboard-summary" data-summary="business">
      <div data-summary="currency">
        <div className="muted">Currency</div>
        <div className="summary-value">
          <strong className="summary-code">{currencyCode}</strong> {currencyName}
        </div>
        <div className="muted summary-sample">{formatAmount(1234.5)}</div>
      </div>
      <div data-summary="tax">
        <div className="muted">Tax</div>
        <div className="summary-value">
          <strong className="summary-tax-label">{taxLabel}</strong> {taxSystem.name}
        </div>
        <div className="muted summary-rate">
          {`${defaultRate}% ${taxInclusive ? "included in prices" : "added to prices"}`}
        </div>
      </div>
    </div>
  );
}

export default function DashboardHome() {
  const { business } = useAuthState();
  const { profile } = useEffectiveUser();
  const businessId = profile?.business_id ?? "";
  const storeId = useEffectiveStoreId();
  const kpis = useQuery({
    queryKey: queryKeys.dashboard.kpis(businessId, storeId),
    enabled: !!businessId,
    queryFn: async () => ({
      stores: await countRows("stores", businessId),
      staff: await countRows("staff_accounts", businessId),
    }),
  });
  return (
    <section className="dashboard-home">
      <h1 style={{ marginTop: 0 }}>{business?.name ? `Welcome to ${business.name}` : "Dashboard"}</h1>
      <BusinessSummary />
      <div className="dashboard-kpis">
        <div className="card" data-kpi="stores">
          <div className="muted">Store locations</div>
          <div className="kpi-value">{kpis.data ? kpis.data.stores : "—"}</div>
        </div>
        <div className="card" data-kpi="staff">
          <div className="muted">Team members</div>
          <div className="kpi-value">{kpis.data ? kpis.data.staff : "—"}</div>
        </div>
      </div>
    </section>
  );
}
