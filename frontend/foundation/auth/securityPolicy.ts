// The business's security policy as the session needs it: second factor required, idle sign-out.
import { useQuery } from "@tanstack/react-query";
import { supabase } from "../data/client";

export interface SessionSecurityPolicy {
  require_2fa: boolean | null;
  session_timeout_minutes: unknown;
  idle_logout_enabled: boolean | null;
}

export const securityPolicyKey = (businessId: string | null) => ["security-policy", businessId] as const;

export async function readSessionSecurityPolicy(businessId: string): Promise<SessionSecurityPolicy | null> {
  const { data, error } = await supabase
    .from("security_policies")
    .select("require_2fa, session_timeout_minutes, idle_logout_enabled")
    .eq("business_id", businessId)
    .maybeSingle<SessionSecurityPolicy>();
  if (error) throw error;
  return data ?? null;
}

/** The policy of the business, or null when it has none or it cannot be read. */
export function useSessionSecurityPolicy(businessId: string | null | undefined): SessionSecurityPolicy | null {
  const query = useQuery({
    queryKey: securityPolicyKey(businessId ?? null),
    enabled: !!businessId,
    staleTime: 300_000,
    retry: 1,
    queryFn: () => readSessionSecurityPolicy(businessId!),
  });
  return query.data ?? null;
}
