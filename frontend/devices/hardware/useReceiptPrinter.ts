// The sale-complete screen's handle on the receipt printer and the cash drawer.
import { useCallback, useEffect, useRef, useState } from "react";
import { toast } from "../../foundation/ui/toast";
import type { FieldVisibility, ReceiptData } from "../escpos";
import { HARDWARE_DEFAULTS, type HardwareConfig } from "./config";
import { loadHardwareConfig } from "./load";
import { getPrintService, type DeviceResult, type PrintReceiptResult, type PrintService, type PrintTemplate } from "./printService";

export interface ReceiptPrintOptions {
  data: ReceiptData;
  template?: PrintTemplate | null;
  fieldVisibility?: FieldVisibility | null;
  browserTrigger?: (() => unknown) | null;
  formatMoney?: ((amount: number) => string) | null;
  invoiceId?: string | null;
  /** Leave unset on the first print of a sale; pass false on reprints. */
  openDrawer?: boolean | null;
}

export interface ReceiptPrinter {
  config: HardwareConfig;
  register: string | null;
  loaded: boolean;
  autoPrint: boolean;
  printReceipt(options: ReceiptPrintOptions): Promise<PrintReceiptResult>;
  openCashDrawer(): Promise<DeviceResult>;
  refresh(): Promise<void>;
}

/** The warning when a silent print went to the browser instead. */
export function printerFallbackWarning(bridgeName: string): string {
  if (bridgeName === "native") {
    return "Receipt printer not reachable — printed via the browser instead. Check the printer in Kelvora Desktop.";
  }
  return "Receipt printer not reachable — printed via the browser instead. Check that QZ Tray is running.";
}

/** The warning when the drawer was asked for and no device path is there. */
export function drawerUnavailableWarning(bridgeName: string): string {
  if (bridgeName === "native") return "Cash drawer unavailable — Kelvora Desktop printing is not available here.";
  return "Cash drawer unavailable — QZ Tray is not running.";
}

/** Tells the cashier when a receipt meant for the receipt printer went to the browser instead. */
export function warnAfterPrint(result: PrintReceiptResult, config: Pick<HardwareConfig, "print_mode">, bridgeName: string): void {
  if (result.fallback && config.print_mode === "device_server") {
    toast({ title: printerFallbackWarning(bridgeName), variant: "destructive" });
  }
}

interface PrinterState {
  config: HardwareConfig;
  register: string | null;
  loaded: boolean;
}

export function useReceiptPrinter({
  businessId,
  userId,
  service,
}: {
  businessId?: string | null;
  userId?: string | null;
  /** The print service to use; the page's own by default. */
  service?: PrintService;
}): ReceiptPrinter {
  const [state, setState] = useState<PrinterState>(() => ({
    config: { ...HARDWARE_DEFAULTS },
    register: null,
    loaded: !businessId,
  }));
  const current = useRef(state);
  current.current = state;
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const load = useCallback(
    async (force: boolean, isCurrent: () => boolean) => {
      if (!businessId) {
        if (isCurrent()) setState({ config: { ...HARDWARE_DEFAULTS }, register: null, loaded: true });
        return;
      }
      const result = await loadHardwareConfig(businessId, { force });
      if (isCurrent()) setState({ config: result.config, register: result.register, loaded: true });
    },
    [businessId],
  );

  useEffect(() => {
    let live = true;
    // Another business's settings must not linger while this one's load.
    if (businessId) setState((prev) => (prev.loaded ? { config: { ...HARDWARE_DEFAULTS }, register: null, loaded: false } : prev));
    void load(false, () => live);
    return () => {
      live = false;
    };
  }, [load, businessId]);

  const printReceipt = useCallback(
    async (options: ReceiptPrintOptions): Promise<PrintReceiptResult> => {
      const { config, register } = current.current;
      const printer = service ?? getPrintService();
      const result = await printer.printReceipt({
        data: options.data,
        template: options.template,
        fieldVisibility: options.fieldVisibility,
        browserTrigger: options.browserTrigger,
        formatMoney: options.formatMoney,
        openDrawer: options.openDrawer,
        register,
        config,
        audit: { businessId: businessId ?? null, invoiceId: options.invoiceId ?? null, userId: userId ?? null },
      });
      warnAfterPrint(result, config, printer.bridgeName);
      return result;
    },
    [businessId, userId, service],
  );

  const openCashDrawer = useCallback(async (): Promise<DeviceResult> => {
    const { config } = current.current;
    const printer = service ?? getPrintService();
    const result = await printer.openCashDrawer(config);
    if (!result.ok && result.reason === "no_device" && config.print_mode === "device_server") {
      toast({ title: drawerUnavailableWarning(printer.bridgeName), variant: "destructive" });
    }
    return result;
  }, [service]);

  const refresh = useCallback(() => load(true, () => mounted.current), [load]);

  return {
    config: state.config,
    register: state.register,
    loaded: state.loaded,
    autoPrint: state.config.auto_print,
    printReceipt,
    openCashDrawer,
    refresh,
  };
}
