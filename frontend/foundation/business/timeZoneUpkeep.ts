// Keeps the business time zone in step with the loaded business, and gives a new owner's business
// the browser's zone while it still has none (once per page).
import { useEffect } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useAuthState, useStaffAuth } from "../auth";
import { supabase } from "../data/client";
import { browserTimeZone, setBusinessTimeZone } from "../time";

const FILL_ROLES = ["owner", "business_owner"];
let filledThisPage = false;

/** For tests: forget that this page already filled in a zone. */
export function resetTimeZoneUpkeep(): void {
  filledThisPage = false;
}

export function useBusinessTimeZoneUpkeep(): void {
  const { business, profile, user, updateBusiness } = useAuthState();
  const staff = useStaffAuth();
  const queryClient = useQueryClient();
  const zone = business?.timezone ?? null;

  useEffect(() => {
    setBusinessTimeZone(zone);
  }, [zone, business?.id, staff.business_id]);

  useEffect(() => {
    if (filledThisPage || !business || business.setup_completed) return;
    if (zone && zone !== "UTC") return;
    if (!profile || !FILL_ROLES.includes(profile.role)) return;
    const browser = browserTimeZone();
    if (!browser) return;
    filledThisPage = true;
    void (async () => {
      try {
        const { error } = await supabase.from("businesses").update({ timezone: browser }).eq("id", business.id);
        if (error) throw error;
        setBusinessTimeZone(browser);
        updateBusiness({ timezone: browser });
        await queryClient.invalidateQueries({ queryKey: ["auth", user?.id] });
      } catch (e) {
        console.warn("[timezone] could not store the browser time zone:", e);
      }
    })();
  }, [business, zone, profile, user?.id, updateBusiness, queryClient]);
}
