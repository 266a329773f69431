// Keeps the shared caches in step with other devices for whoever is signed in. It sits above the
// data layer (it reads the session), so it is imported directly rather than through the index.
import { useEffect } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useAuthState, useStaffAuth } from "../auth";
import { useEffectiveStoreId } from "../business";
import { createSignalsBridge } from "./signalsBridge";

/** Mounted once under the providers; renders nothing. */
export function RealtimeSignalsBridge() {
  const queryClient = useQueryClient();
  const { profile } = useAuthState();
  const staff = useStaffAuth();
  const storeId = useEffectiveStoreId();

  const businessId = profile?.business_id || staff.business_id || null;
  const userId = profile?.id || staff.staff_id || null;

  useEffect(
    () => createSignalsBridge({ queryClient, businessId, userId, storeId }),
    [queryClient, businessId, userId, storeId],
  );
  return null;
}

export default RealtimeSignalsBridge;
