export { supabase, customSupabaseClient, supabaseOrigin, projectRef, fnBase, sessionStorageKey, createSessionStorage } from "./client";
export { queryKeys } from "./queryKeys";
export { createQueryClient, queryClientDefaults } from "./queryClient";
export {
  invalidateAfterInvoice,
  invalidateAfterPayment,
  invalidateAfterReconciliation,
  invalidateAfterExpense,
  invalidateAfterInventory,
  invalidateAfterPurchase,
  invalidateAfterQuickSale,
  invalidateAfterCreditNote,
  invalidateAfterTaxConfig,
  invalidateAfterAccounting,
  invalidateAfterStaff,
  patchProductStock,
  type InvalidationOptions,
} from "./invalidation";
export { isAuthError } from "./authErrors";
export { escapeFilterText, fetchAllRows, type FetchAllRowsOptions } from "./rows";
export { requestDedupe, cancelRequest, cancelAllRequests } from "./requestDedupe";
export {
  subscribeSignal,
  signalTables,
  useRealtimeSignals,
  salesTopic,
  storeTopic,
  catalogTopic,
  kitchenTopic,
  userTopic,
  supportTopic,
  supportInboxTopic,
  flagsTopic,
  type SignalPayload,
  type SignalListener,
} from "./signals";
export { logAudit, listAuditLogs, type AuditLogRow, type AuditLogQuery, type AuditLogPage } from "./audit";
export { dataDebugLog } from "./debugLog";
