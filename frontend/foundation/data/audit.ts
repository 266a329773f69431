// The business audit trail: who did what to which record. Writing never throws; a failed audit
// row must not fail the action it records.
import { settings } from "../config";
import { supabase } from "./client";
import { escapeFilterText } from "./rows";

const IP_ECHO_TIMEOUT_MS = 5000;

async function callerIp(): Promise<string | null> {
  const url = settings.ipEchoUrl;
  if (!url) return null;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), IP_ECHO_TIMEOUT_MS);
  try {
    const response = await fetch(url, { signal: controller.signal, headers: { Accept: "application/json" } });
    if (!response.ok) return null;
    const body = (await response.json()) as { ip?: unknown };
    return typeof body?.ip === "string" && body.ip ? body.ip : null;
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

export async function logAudit(
  action: string,
  resource: string,
  resourceId?: string | null,
  details?: Record<string, unknown> | null,
  businessId?: string | null,
): Promise<void> {
  try {
    const { data } = await supabase.auth.getSession();
    const user = data.session?.user;
    if (!user) return;

    let business = businessId ?? null;
    if (!business) {
      const { data: profile } = await supabase
        .from("user_profiles")
        .select("business_id")
        .eq("id", user.id)
        .maybeSingle();
      business = (profile as { business_id?: string | null } | null)?.business_id ?? null;
    }

    const { error } = await supabase.from("audit_logs").insert({
      user_id: user.id,
      business_id: business,
      action,
      resource,
      resource_id: resourceId ?? null,
      details: details ?? null,
      ip_address: await callerIp(),
      created_at: new Date().toISOString(),
    });
    if (error) console.error("Audit Log Error:", error);
  } catch (error) {
    console.error("Audit Log Exception:", error);
  }
}

export interface AuditLogUser {
  full_name: string | null;
  email: string | null;
}

export interface AuditLogRow {
  id: string;
  business_id: string;
  user_id: string | null;
  action: string;
  resource: string | null;
  resource_type: string | null;
  resource_id: string | null;
  details: Record<string, unknown> | null;
  ip_address: string | null;
  created_at: string;
  user: AuditLogUser;
}

export interface AuditLogQuery {
  page?: number;
  limit?: number;
  search?: string;
  action?: string;
  resourceType?: string;
}

export interface AuditLogPage {
  data: AuditLogRow[];
  count: number;
  error: string | null;
}

const SYSTEM_USER: AuditLogUser = { full_name: "System", email: null };
const WITH_USER = "*, admin_users:user_id(full_name, email)";

// A back end without the user relation answers the embedded select with a schema error.
const missingRelation = (error: { message?: string; code?: string } | null): boolean =>
  !!error &&
  (error.code === "PGRST200" ||
    error.code === "42P01" ||
    /relationship|admin_users|does not exist|schema cache/i.test(error.message ?? ""));

export async function listAuditLogs(
  businessId: string,
  { page = 1, limit = 20, search, action = "all", resourceType = "all" }: AuditLogQuery = {},
): Promise<AuditLogPage> {
  const run = (columns: string) => {
    let query = supabase.from("audit_logs").select(columns, { count: "exact" }).eq("business_id", businessId);
    const term = escapeFilterText(search ?? "").trim();
    if (term) query = query.or(`action.ilike.%${term}%,resource.ilike.%${term}%`);
    if (action && action !== "all") query = query.eq("action", action);
    if (resourceType && resourceType !== "all") query = query.eq("resource", resourceType);
    return query.order("created_at", { ascending: false }).range((page - 1) * limit, page * limit - 1);
  };

  let result = await run(WITH_USER);
  if (missingRelation(result.error)) result = await run("*");
  if (result.error) {
    console.error("[audit] Audit log read failed", result.error);
    return { data: [], count: 0, error: result.error.message || "Could not load audit logs" };
  }

  const rows = (result.data ?? []) as unknown as Array<Record<string, unknown>>;
  return {
    data: rows.map((row) => {
      const { admin_users, ...rest } = row as { admin_users?: AuditLogUser | null } & Record<string, unknown>;
      return {
        ...(rest as unknown as Omit<AuditLogRow, "resource_type" | "user">),
        resource_type: (rest.resource as string | null) ?? null,
        user: admin_users ?? SYSTEM_USER,
      };
    }),
    count: result.count ?? 0,
    error: null,
  };
}
