import { DRAWER_KICK, bytesToBase64 } from "../escpos";
import type { DeviceBridge } from "./bridge";
import { HARDWARE_DEFAULTS, type HardwareConfig } from "./config";
import { PrintService, type PrintLogRow, type PrintReceiptRequest } from "./printService";

vi.mock("../../foundation/data", () => ({ supabase: {} }));

function standInDevice(overrides: Partial<DeviceBridge> = {}) {
  const sent: Array<[string, string | null | undefined, string]> = [];
  const device: DeviceBridge = {
    name: "qz_tray",
    capabilities: { raw: true, silent: true, cashDrawer: true },
    isAvailable: vi.fn(async () => true),
    listPrinters: vi.fn(async () => ["Front", "Back"]),
    getDefaultPrinter: vi.fn(async () => "Front"),
    printRaw: vi.fn(async (printer, data) => void sent.push(["print", printer, data])),
    openCashDrawer: vi.fn(async (printer, data) => void sent.push(["drawer", printer, data])),
    configureSecurity: vi.fn(),
    invalidate: vi.fn(),
    ...overrides,
  };
  return { device, sent };
}

function setup(overrides: Partial<DeviceBridge> = {}) {
  const { device, sent } = standInDevice(overrides);
  const logged: PrintLogRow[] = [];
  const browserPrints: unknown[] = [];
  const browser = {
    name: "browser" as const,
    capabilities: { raw: false, silent: false, cashDrawer: false },
    isAvailable: async () => true,
    openCashDrawer: async () => false as const,
    print: vi.fn((options?: { browserTrigger?: unknown }) => void browserPrints.push(options?.browserTrigger)),
  };
  const service = new PrintService({
    device,
    browser,
    security: { certUrl: "https://certs.example/cert", signUrl: null },
    logPrintJob: async (row) => void logged.push(row),
  });
  return { service, device, sent, logged, browserPrints };
}

const silent: HardwareConfig = { ...HARDWARE_DEFAULTS, print_mode: "device_server", printer_name: "Front", cash_drawer: true };
const trigger = () => "opened";
const cashReceipt = {
  invoice_number: "INV-9",
  items: [{ name: "Tea", quantity: 1, total_amount: 2 }],
  total_amount: 2,
  payments: [{ payment_mode: "cash", amount: 2 }],
};
const request = (config: HardwareConfig, extra: Partial<PrintReceiptRequest> = {}): PrintReceiptRequest => ({
  data: cashReceipt,
  template: { template_type: "thermal_58", header_content: "Welcome", footer_content: "" },
  config,
  browserTrigger: trigger,
  audit: { businessId: "b1", invoiceId: "inv-9", userId: "u1" },
  ...extra,
});
const decode = (base64: string) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
const endsWithKick = (bytes: Uint8Array) =>
  DRAWER_KICK.every((b, i) => bytes[bytes.length - DRAWER_KICK.length + i] === b);
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("PrintService.printReceipt routing", () => {
  it("prints through the device with the drawer kick for a cash sale and logs success", async () => {
    const { service, sent, logged, browserPrints, device } = setup();
    const result = await service.printReceipt(request(silent));
    await flush();

    expect(result).toEqual({ ok: true, driver: "qz_tray", fallback: false });
    expect(sent).toHaveLength(1);
    expect(sent[0][1]).toBe("Front");
    const bytes = decode(sent[0][2]);
    expect(endsWithKick(bytes)).toBe(true);
    expect(new TextDecoder("latin1").decode(bytes)).toContain("Welcome");
    expect(browserPrints).toEqual([]);
    expect(logged).toEqual([
      { business_id: "b1", printer_id: null, invoice_id: "inv-9", status: "success", template_type: "thermal_58", created_by: "u1" },
    ]);
    expect(device.configureSecurity).toHaveBeenCalledWith({ certUrl: "https://certs.example/cert", signUrl: null });
  });

  it("goes to the browser without a log row when the device is not available", async () => {
    const { service, sent, logged, browserPrints } = setup({ isAvailable: async () => false });
    const result = await service.printReceipt(request(silent));
    await flush();

    expect(result).toEqual({ ok: true, driver: "browser", fallback: true });
    expect(sent).toEqual([]);
    expect(logged).toEqual([]);
    expect(browserPrints).toEqual([trigger]);
  });

  it("logs a failed row and then prints through the browser when the device throws", async () => {
    const { service, logged, browserPrints } = setup({
      printRaw: async () => {
        throw new Error("No printer selected and no system default found.");
      },
    });
    const result = await service.printReceipt(request(silent, { template: null, audit: { businessId: "b1" } }));
    await flush();

    expect(result).toEqual({
      ok: true,
      driver: "browser",
      fallback: true,
      error: "No printer selected and no system default found.",
    });
    expect(logged).toEqual([
      { business_id: "b1", printer_id: null, invoice_id: null, status: "failed", template_type: "thermal_receipt", created_by: null },
    ]);
    expect(browserPrints).toEqual([trigger]);
  });

  it("uses the browser alone, without fallback, in browser mode", async () => {
    const { service, device, logged } = setup();
    expect(await service.printReceipt(request({ ...silent, print_mode: "browser" }))).toEqual({
      ok: true,
      driver: "browser",
      fallback: false,
    });
    expect(device.isAvailable).not.toHaveBeenCalled();
    expect(logged).toEqual([]);
  });

  it.each([
    ["openDrawer false on a cash sale", { openDrawer: false }, silent, false],
    ["no drawer configured", { openDrawer: true }, { ...silent, cash_drawer: false }, false],
    ["openDrawer true on a card sale", { openDrawer: true, data: { payments: [{ payment_mode: "card" }] } }, silent, true],
  ] as const)("drawer kick: %s", async (_, extra, config, kick) => {
    const { service, sent } = setup();
    await service.printReceipt(request(config, extra as Partial<PrintReceiptRequest>));
    expect(endsWithKick(decode(sent[0][2]))).toBe(kick);
  });

  it("reports a browser print that throws instead of calling it printed, and never rejects", async () => {
    const { device } = standInDevice({ isAvailable: async () => false });
    const service = new PrintService({ device, logPrintJob: async () => undefined });
    const result = await service.printReceipt(
      request(silent, {
        browserTrigger: () => {
          throw new Error("print blocked");
        },
      }),
    );
    expect(result).toEqual({ ok: false, driver: "browser", fallback: true, error: "print blocked" });
  });

  it("keeps the print result when the log insert fails", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { device } = standInDevice();
    const service = new PrintService({ device, logPrintJob: async () => Promise.reject(new Error("rls")) });
    expect((await service.printReceipt(request(silent))).driver).toBe("qz_tray");
    await flush();
    expect(errors).toHaveBeenCalledWith("Failed to log print job", expect.any(Error));
    errors.mockRestore();
  });
});

describe("PrintService drawer, test page and probe", () => {
  it("kicks the drawer through the device with the kick bytes", async () => {
    const { service, sent } = setup();
    expect(await service.openCashDrawer({ printer_name: "" })).toEqual({ ok: true });
    expect(sent).toEqual([["drawer", "", bytesToBase64(DRAWER_KICK)]]);
  });

  it.each([
    ["device unavailable", { isAvailable: async () => false }, "no_device"],
    ["device error", { openCashDrawer: async () => Promise.reject("paper jam") }, "paper jam"],
    ["error without text", { openCashDrawer: async () => Promise.reject(new Error("")) }, "drawer failed"],
  ] as const)("drawer: %s", async (_, overrides, reason) => {
    const { service } = setup(overrides as Partial<DeviceBridge>);
    expect(await service.openCashDrawer(silent)).toEqual({ ok: false, reason });
  });

  it("prints a test page only on a device and reports failures", async () => {
    const ok = setup();
    expect(await ok.service.printTestPage(silent, { businessName: "Shop", agent: "QZ Tray" })).toEqual({ ok: true });
    expect(new TextDecoder("latin1").decode(decode(ok.sent[0][2]))).toContain("PRINTER TEST");
    expect(endsWithKick(decode(ok.sent[0][2]))).toBe(false);

    expect(await setup({ isAvailable: async () => false }).service.printTestPage(silent)).toEqual({ ok: false, reason: "no_device" });
    const broken = setup({ printRaw: async () => Promise.reject(new Error("offline")) });
    expect(await broken.service.printTestPage(silent)).toEqual({ ok: false, reason: "offline" });
  });

  it("probes afresh and configures security only once", async () => {
    const { service, device } = setup({ getDefaultPrinter: async () => null });
    expect(await service.probe()).toEqual({ available: true, printers: ["Front", "Back"], defaultPrinter: null });
    await service.probe();
    expect(device.invalidate).toHaveBeenCalledTimes(2);
    expect(device.configureSecurity).toHaveBeenCalledTimes(1);

    const away = setup({ isAvailable: async () => false });
    expect(await away.service.probe()).toEqual({ available: false, printers: [], defaultPrinter: null });
    expect(away.device.listPrinters).not.toHaveBeenCalled();
  });
});
