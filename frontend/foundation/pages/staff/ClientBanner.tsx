// The accountant's banner over the portal: which client, its tax registration, the store in view
// and that everything here is read only.
import { useQuery } from "@tanstack/react-query";
import { StoreSwitcher } from "../../business";
import { loadBusinessTaxSettings, taxBannerLabels } from "../../tax";

export function ClientBanner({ businessId, businessName }: { businessId: string; businessName: string | null }) {
  const settings = useQuery({
    queryKey: ["business-tax-settings", businessId],
    staleTime: 300_000,
    queryFn: async () => (await loadBusinessTaxSettings(businessId)).data,
  });
  const s = settings.data ?? null;
  const labels = taxBannerLabels(s);
  return (
    <div className="client-banner" role="region" aria-label="Client">
      <strong>{businessName ?? businessId}</strong>
      {s?.country && <span>{s.country}</span>}
      <span>
        {labels.label}
        {s?.tax_id ? ` · ${labels.idLabel}: ${s.tax_id}` : ""}
      </span>
      {s?.business_registration_number && <span>Reg. No: {s.business_registration_number}</span>}
      <StoreSwitcher businessId={businessId} />
      <span className="client-badge">Read Only</span>
    </div>
  );
}
