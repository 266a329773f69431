// Routing of receipts, printer test pages and drawer pulses to a device bridge, with the browser
// dialog behind every device failure, and the print log.
import { supabase } from "../../foundation/data";
import { isNativeHost } from "../../foundation/app";
import {
  buildPrinterTestPage,
  buildReceiptEscPos,
  bytesToBase64,
  DRAWER_KICK,
  type FieldVisibility,
  type ReceiptData,
} from "../escpos";
import { agentSettings } from "./agentSettings";
import { failureText, type AgentSecurity, type BrowserBridge, type DeviceBridge } from "./bridge";
import { createBrowserBridge } from "./browserBridge";
import { shouldOpenDrawer, type HardwareConfig } from "./config";
import { createNativeBridge } from "./nativeBridge";
import { createQzTrayBridge } from "./qzTrayBridge";

/** The parts of a receipt template the printed receipt uses. */
export interface PrintTemplate {
  template_type?: string | null;
  header_content?: string | null;
  footer_content?: string | null;
}

export interface PrintAudit {
  businessId?: string | null;
  invoiceId?: string | null;
  userId?: string | null;
}

export interface PrintReceiptRequest {
  data: ReceiptData;
  template?: PrintTemplate | null;
  fieldVisibility?: FieldVisibility | null;
  register?: string | null;
  config: HardwareConfig;
  /** Opens the browser print path of the receipt. */
  browserTrigger?: (() => unknown) | null;
  formatMoney?: ((amount: number) => string) | null;
  audit?: PrintAudit | null;
  /** Unset: the drawer opens for a cash sale (with a drawer configured). */
  openDrawer?: boolean | null;
}

export interface PrintReceiptResult {
  ok: boolean;
  /** The bridge that printed. */
  driver: string;
  /** The receipt went to the browser although silent printing was asked for. */
  fallback: boolean;
  /** Why the device print failed (or, with `ok` false, why the browser one did). */
  error?: string;
}

export type DeviceResult = { ok: true } | { ok: false; reason: string };

export interface ProbeResult {
  available: boolean;
  printers: string[];
  defaultPrinter: string | null;
}

export interface TestPageInfo {
  businessName?: string | null;
  register?: string | null;
  agent?: string | null;
}

export interface PrintLogRow {
  business_id: string;
  printer_id: null;
  invoice_id: string | null;
  status: "success" | "failed";
  template_type: string;
  created_by: string | null;
}

export interface PrintServiceOptions {
  device: DeviceBridge;
  browser?: BrowserBridge;
  security?: AgentSecurity;
  /** Writes one print log row; throws or rejects on failure. */
  logPrintJob?: (row: PrintLogRow) => Promise<unknown>;
}

async function insertPrintLog(row: PrintLogRow): Promise<void> {
  const { error } = await supabase.from("print_job_history").insert(row);
  if (error) throw error;
}

export class PrintService {
  readonly device: DeviceBridge;
  readonly browser: BrowserBridge;
  readonly bridgeName: string;
  private readonly security: AgentSecurity;
  private readonly logPrintJob: (row: PrintLogRow) => Promise<unknown>;
  private secured = false;
  private drawerKick: string | null = null;

  constructor(options: PrintServiceOptions) {
    this.device = options.device;
    this.browser = options.browser ?? createBrowserBridge();
    this.bridgeName = this.device.name;
    this.security = options.security ?? {};
    this.logPrintJob = options.logPrintJob ?? insertPrintLog;
  }

  private ensureSecurity(): void {
    if (this.secured) return;
    this.secured = true;
    try {
      this.device.configureSecurity(this.security);
    } catch (error) {
      console.warn("[print] print agent security set-up failed", error);
    }
  }

  private async deviceAvailable(): Promise<boolean> {
    try {
      return (await this.device.isAvailable()) === true;
    } catch {
      return false;
    }
  }

  private log(request: PrintReceiptRequest, status: PrintLogRow["status"]): void {
    const audit = request.audit;
    if (!audit?.businessId) return;
    const row: PrintLogRow = {
      business_id: audit.businessId,
      printer_id: null,
      invoice_id: audit.invoiceId || null,
      status,
      template_type: request.template?.template_type || "thermal_receipt",
      created_by: audit.userId || null,
    };
    void Promise.resolve()
      .then(() => this.logPrintJob(row))
      .catch((error) => console.error("Failed to log print job", error));
  }

  private async openBrowser(
    request: PrintReceiptRequest,
    fallback: boolean,
    deviceError?: string,
  ): Promise<PrintReceiptResult> {
    const result: PrintReceiptResult = { ok: true, driver: this.browser.name, fallback };
    if (deviceError !== undefined) result.error = deviceError;
    try {
      await this.browser.print({ browserTrigger: request.browserTrigger });
      return result;
    } catch (error) {
      return { ...result, ok: false, error: failureText(error) || "browser print failed" };
    }
  }

  async printReceipt(request: PrintReceiptRequest): Promise<PrintReceiptResult> {
    const { config } = request;
    const openDrawer = shouldOpenDrawer(config, request.openDrawer ?? undefined, request.data);
    const silent = config.print_mode === "device_server";

    if (silent) {
      this.ensureSecurity();
      if (await this.deviceAvailable()) {
        try {
          const template = request.template ?? null;
          const width = Number(config.paper_width);
          const paperWidth = width ? width : template?.template_type === "thermal_58" ? 58 : 80;
          const bytes = buildReceiptEscPos(request.data, {
            paperWidth,
            fieldVisibility: request.fieldVisibility ?? null,
            register: request.register ?? null,
            header: template?.header_content || undefined,
            footer: template?.footer_content || undefined,
            qrMode: "none",
            formatMoney: request.formatMoney ?? null,
            openDrawer,
            cut: true,
          });
          await this.device.printRaw(config.printer_name, bytesToBase64(bytes));
          this.log(request, "success");
          return { ok: true, driver: this.device.name, fallback: false };
        } catch (error) {
          this.log(request, "failed");
          return this.openBrowser(request, true, failureText(error) || "device print failed");
        }
      }
    }
    return this.openBrowser(request, silent);
  }

  async openCashDrawer(config: Pick<HardwareConfig, "printer_name">): Promise<DeviceResult> {
    this.ensureSecurity();
    if (!(await this.deviceAvailable())) return { ok: false, reason: "no_device" };
    try {
      this.drawerKick ??= bytesToBase64(DRAWER_KICK);
      await this.device.openCashDrawer(config.printer_name, this.drawerKick);
      return { ok: true };
    } catch (error) {
      return { ok: false, reason: failureText(error) || "drawer failed" };
    }
  }

  async printTestPage(
    config: Pick<HardwareConfig, "printer_name" | "paper_width">,
    info: TestPageInfo = {},
  ): Promise<DeviceResult> {
    this.ensureSecurity();
    if (!(await this.deviceAvailable())) return { ok: false, reason: "no_device" };
    try {
      const bytes = buildPrinterTestPage({
        paperWidth: config.paper_width,
        printerName: config.printer_name,
        businessName: info?.businessName ?? null,
        register: info?.register ?? null,
        agent: info?.agent ?? null,
        openDrawer: false,
      });
      await this.device.printRaw(config.printer_name, bytesToBase64(bytes));
      return { ok: true };
    } catch (error) {
      return { ok: false, reason: failureText(error) || "print failed" };
    }
  }

  async probe(): Promise<ProbeResult> {
    this.ensureSecurity();
    this.device.invalidate();
    if (!(await this.deviceAvailable())) return { available: false, printers: [], defaultPrinter: null };
    const [printers, defaultPrinter] = await Promise.all([
      this.device.listPrinters().catch(() => [] as string[]),
      this.device.getDefaultPrinter().catch(() => null),
    ]);
    return { available: true, printers, defaultPrinter: defaultPrinter || null };
  }
}

let service: PrintService | null = null;

/**
 * The page's one print service. Its device bridge is fixed at creation: the desktop program's
 * commands in a native host, the QZ Tray agent everywhere else.
 */
export function getPrintService(): PrintService {
  if (!service) {
    service = new PrintService({
      device: isNativeHost() ? createNativeBridge() : createQzTrayBridge(),
      security: { certUrl: agentSettings.certUrl, signUrl: agentSettings.signUrl },
    });
  }
  return service;
}
