import { registerAuthHooks } from "../auth/hooks";
import { setBusinessTimeZone } from "../time";
import { autoCreateBusiness } from "./business";

// The session hands these jobs to this room: a new owner's first business, and forgetting the
// business time zone at sign-out. The offline warm-up record does not exist yet.
registerAuthHooks({
  autoCreateBusiness,
  resetBusinessTimeZone: () => setBusinessTimeZone(null),
  forgetOfflineWarmup: () => undefined,
});

export { autoCreateBusiness, seedBusinessDefaults, getSecurityPolicy, saveSecurityPolicy, readReferralCode } from "./business";
export type { SecurityPolicy } from "./business";
export {
  ALL_STORES,
  ACTIVE_STORE_KEY,
  ACTIVE_STORE_CODE_KEY,
  MULTI_STORE_KEY,
  STORE_CACHE_MS,
  listStores,
  createStore,
  updateStore,
  storeCodeFromName,
  prefixWithStoreCode,
  readActiveStoreId,
  readStoredSelection,
  setActiveStore,
  isValidStoreId,
  resolveStoreId,
  resolveStoreIdSync,
  setStaffStoreContext,
  invalidateStoreCache,
} from "./stores";
export type { Store, StoreType } from "./stores";
export { ActiveStoreProvider, useActiveStoreContext, useEffectiveStoreId } from "./ActiveStoreProvider";
export type { ActiveStoreState } from "./ActiveStoreProvider";
export { StoreSelector, AddStoreDialog, StoreSwitcher } from "./StoreSelector";
export {
  ModuleProvider,
  useModuleContext,
  ModuleRouteGuard,
  moduleAllowed,
  verifyModuleAccess,
  moduleDisplayName,
  staffModuleEntry,
  MODULE_META,
  CA_DEFAULT_MODULES,
} from "./ModuleProvider";
export type { ModuleState, StaffModule, AccessLevel } from "./ModuleProvider";
export { ProtectedModuleRoute } from "./ProtectedModuleRoute";
export { useClientAccess, planClientRefresh, fetchClientBusinesses } from "./clientAccess";
export type { ClientRefreshOutcome } from "./clientAccess";
export { BusinessTypeProvider, useBusinessType } from "./BusinessProviders";
export {
  BUSINESS_TYPES,
  BUSINESS_CATEGORIES,
  INDUSTRY_PROFILES,
  NAV_GROUP_KEYS,
  TYPE_LABELS,
  businessTypeProfile,
  composeNavigation,
  deriveBusinessType,
  industryProfileOf,
  isBusinessType,
} from "./businessTypes";
export type {
  BusinessType,
  BusinessTypeProfile,
  IndustryProfile,
  KpiLabels,
  NavConfig,
  NavGroupKey,
  QuickAction,
  Terminology,
} from "./businessTypes";
export { TaxProvider, CurrencyProvider, useTax, useCurrency } from "../tax";
export type { TaxState, CurrencyState } from "../tax";
