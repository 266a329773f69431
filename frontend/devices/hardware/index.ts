// Hardware settings of a business and its registers, and the routing of receipts, test pages
// and drawer pulses to the desktop program, the QZ Tray agent or the browser's print dialog.
export {
  HARDWARE_DEFAULTS,
  isCashSale,
  normalizeHardwareConfig,
  shouldOpenDrawer,
  type CardMode,
  type HardwareConfig,
  type PaperWidth,
  type PrintMode,
} from "./config";
export {
  HARDWARE_CACHE_MS,
  hardwareStorageKey,
  invalidateHardwareConfig,
  loadHardwareConfig,
  saveBusinessHardware,
  terminalStorageKey,
  type HardwareLoadResult,
  type LoadHardwareOptions,
} from "./load";
export {
  BRIDGE_LABELS,
  bridgeLabel,
  type AgentSecurity,
  type BridgeCapabilities,
  type BridgeName,
  type BrowserBridge,
  type DeviceBridge,
  type PrintBridge,
} from "./bridge";
export { createNativeBridge } from "./nativeBridge";
export { createQzTrayBridge, NO_PRINTER, QZ_AVAILABILITY_MS, type QzTrayBridgeOptions } from "./qzTrayBridge";
export { loadQzLibrary, type QzLibrary } from "./qzLibrary";
export { createBrowserBridge } from "./browserBridge";
export {
  getPrintService,
  PrintService,
  type DeviceResult,
  type PrintAudit,
  type PrintLogRow,
  type PrintReceiptRequest,
  type PrintReceiptResult,
  type PrintServiceOptions,
  type PrintTemplate,
  type ProbeResult,
  type TestPageInfo,
} from "./printService";
export {
  drawerUnavailableWarning,
  printerFallbackWarning,
  useReceiptPrinter,
  warnAfterPrint,
  type ReceiptPrinter,
  type ReceiptPrintOptions,
} from "./useReceiptPrinter";
