export {
  ActiveStoreProvider,
  useActiveStoreContext,
  useEffectiveStoreId,
  readActiveStoreSelection,
  ALL_STORES,
  ACTIVE_STORE_KEY,
} from "./ActiveStoreProvider";
export { ModuleProvider, useModuleContext, ModuleRouteGuard, moduleAllowed } from "./ModuleProvider";
export type { ModuleState, StaffModule } from "./ModuleProvider";
export { BusinessTypeProvider, useBusinessType } from "./BusinessProviders";
export { TaxProvider, CurrencyProvider, useTax, useCurrency } from "../tax";
export type { TaxState, CurrencyState } from "../tax";
