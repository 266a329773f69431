// An accountant's client list kept live: changes of the accountant's client mappings arrive as
// signals on "user:<accountant id>"; each batch reloads the list and, when the current client was
// removed, moves the accountant to the first remaining client.
import { useCallback, useEffect, useRef, useState } from "react";
import { useStaffAuth, type ClientBusiness } from "../auth";
import { supabase } from "../data/client";
import { signalTables, subscribeSignal, userTopic, type SignalPayload } from "../data/signals";
import { toast } from "../ui/toast";

export const CLIENT_MAPPINGS_TABLE = "ca_client_mappings";

type Row = Record<string, unknown>;
const text = (v: unknown): string | null => (typeof v === "string" && v ? v : null);

/** `get_ca_client_businesses` of an accountant, the current client's own entry first when mapped. */
export async function fetchClientBusinesses(accountantId: string, homeBusinessId: string | null): Promise<ClientBusiness[]> {
  const { data, error } = await supabase.rpc("get_ca_client_businesses", { p_ca_staff_id: accountantId });
  if (error) throw error;
  const list = ((Array.isArray(data) ? data : []) as Row[])
    .map((r) => {
      const id = String(r.business_id ?? r.id ?? "");
      return { id, name: text(r.business_name) ?? text(r.name) ?? id, modules: Array.isArray(r.modules) ? (r.modules as unknown[]).map(String) : null };
    })
    .filter((c) => c.id);
  return [...list.filter((c) => c.id === homeBusinessId), ...list.filter((c) => c.id !== homeBusinessId)];
}

export type ClientRefreshOutcome =
  | { kind: "revoked"; switchTo: ClientBusiness | null }
  | { kind: "updated" }
  | { kind: "none" };

/**
 * What a batch of mapping changes means for the accountant: `changed` is the set of business ids
 * the signals named, or null when they covered every mapping.
 */
export function planClientRefresh(currentId: string | null, clients: ClientBusiness[], changed: Set<string> | null): ClientRefreshOutcome {
  const stillMapped = !!currentId && clients.some((c) => c.id === currentId);
  const covered = changed === null || (!!currentId && changed.has(currentId));
  if (currentId && !stillMapped && covered) return { kind: "revoked", switchTo: clients[0] ?? null };
  if (clients.some((c) => changed === null || changed.has(c.id))) return { kind: "updated" };
  return { kind: "none" };
}

export interface ClientAccessOptions {
  /** Reloads the page with the stored client choice; the session restore re-reads the list. */
  reload?: () => void;
}

/**
 * The accountant's live client list for the portal. The session's own list is used until the
 * first signalled change; from then on the reloaded one.
 */
export function useClientAccess(options: ClientAccessOptions = {}): { clients: ClientBusiness[] } {
  const staff = useStaffAuth();
  const { staffUser, isCA, staff_id, clientBusinesses } = staff;
  const [reloaded, setReloaded] = useState<ClientBusiness[] | null>(null);
  const latest = useRef({ staff, options });
  latest.current = { staff, options };
  const pending = useRef<{ all: boolean; ids: Set<string> } | null>(null);
  const busy = useRef(false);

  const process = useCallback(async () => {
    if (busy.current) return;
    busy.current = true;
    try {
      while (pending.current) {
        const batch = pending.current;
        pending.current = null;
        const { staff: s, options: o } = latest.current;
        if (!s.staff_id) return;
        let clients: ClientBusiness[];
        try {
          clients = await fetchClientBusinesses(s.staff_id, s.clientBusinesses[0]?.id ?? null);
        } catch (e) {
          console.error("[StaffAuthContext] loadClientBusinesses failed:", e);
          continue;
        }
        setReloaded(clients);
        const outcome = planClientRefresh(s.business_id, clients, batch.all ? null : batch.ids);
        if (outcome.kind === "revoked") {
          const target = outcome.switchTo;
          toast({
            title: "Client access revoked",
            description: `Your access to this client was removed. Switched to ${target?.name ?? "your business"}.`,
            variant: "destructive",
          });
          const switchable = target && s.clientBusinesses.some((c) => c.id === target.id);
          if (switchable) await s.switchClient(target.id, target.name);
          else {
            // The session does not know the new client yet (or none is left): restart the
            // portal with the choice stored; the restore reloads the list and applies it.
            try {
              if (target) sessionStorage.setItem("ca_active_business", JSON.stringify({ id: target.id, name: target.name }));
              else sessionStorage.removeItem("ca_active_business");
            } catch {
              // storage unavailable: the restore falls back to the home business
            }
            (o.reload ?? (() => window.location.reload()))();
          }
        } else if (outcome.kind === "updated") {
          toast({ title: "Client list updated", description: "Your linked client list has been refreshed." });
        }
      }
    } finally {
      busy.current = false;
    }
  }, []);

  useEffect(() => {
    if (!staffUser || !isCA || !staff_id) return;
    return subscribeSignal(userTopic(staff_id)!, (payload: SignalPayload) => {
      const ids = signalTables(payload, CLIENT_MAPPINGS_TABLE);
      if (ids === undefined) return;
      const batch = pending.current ?? { all: false, ids: new Set<string>() };
      if (ids === null) batch.all = true;
      else for (const id of ids) batch.ids.add(id);
      pending.current = batch;
      void process();
    });
  }, [staffUser, isCA, staff_id, process]);

  useEffect(() => {
    if (!isCA) setReloaded(null);
  }, [isCA, staff_id]);

  return { clients: reloaded ?? clientBusinesses };
}
