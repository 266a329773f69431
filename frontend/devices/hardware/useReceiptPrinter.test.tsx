import { act, renderHook, waitFor } from "@testing-library/react";
import { getToasts, dismissToast } from "../../foundation/ui/toast";
import { HARDWARE_DEFAULTS, type HardwareConfig } from "./config";
import type { PrintService } from "./printService";
import { useReceiptPrinter } from "./useReceiptPrinter";

const loaded = vi.hoisted(() => ({ config: null as unknown }));
vi.mock("./load", () => ({
  loadHardwareConfig: vi.fn(async () => ({ config: loaded.config, register: "Till 2", terminalId: "t2", stale: false, error: null })),
}));
vi.mock("../../foundation/data", () => ({ supabase: {} }));

function standInService(bridgeName: string, printResult: object, drawerResult: object) {
  return {
    bridgeName,
    printReceipt: vi.fn(async () => printResult),
    openCashDrawer: vi.fn(async () => drawerResult),
  } as unknown as PrintService & { printReceipt: ReturnType<typeof vi.fn> };
}

const silent: HardwareConfig = { ...HARDWARE_DEFAULTS, print_mode: "device_server", auto_print: true };

afterEach(() => dismissToast());

describe("useReceiptPrinter", () => {
  it("loads the register's settings and passes them with the audit to the print service", async () => {
    loaded.config = silent;
    const service = standInService("qz_tray", { ok: true, driver: "qz_tray", fallback: false }, { ok: true });
    const { result } = renderHook(() => useReceiptPrinter({ businessId: "b1", userId: "u1", service }));
    await waitFor(() => expect(result.current.loaded).toBe(true));
    expect(result.current.autoPrint).toBe(true);

    await act(() => result.current.printReceipt({ data: {}, invoiceId: "inv-1", openDrawer: false }));
    expect(service.printReceipt).toHaveBeenCalledWith(
      expect.objectContaining({
        config: silent,
        register: "Till 2",
        openDrawer: false,
        audit: { businessId: "b1", invoiceId: "inv-1", userId: "u1" },
      }),
    );
    expect(getToasts()).toEqual([]);
  });

  it("is loaded at once with the defaults when there is no business", () => {
    const service = standInService("qz_tray", {}, {});
    const { result } = renderHook(() => useReceiptPrinter({ businessId: null, service }));
    expect(result.current.loaded).toBe(true);
    expect(result.current.config).toEqual(HARDWARE_DEFAULTS);
  });

  it.each([
    ["qz_tray", "Receipt printer not reachable — printed via the browser instead. Check that QZ Tray is running.", "Cash drawer unavailable — QZ Tray is not running."],
    ["native", "Receipt printer not reachable — printed via the browser instead. Check the printer in Kelvora Desktop.", "Cash drawer unavailable — Kelvora Desktop printing is not available here."],
  ])("warns in the words of the %s bridge when silent printing falls back", async (bridge, printWarning, drawerWarning) => {
    loaded.config = silent;
    const service = standInService(bridge, { ok: true, driver: "browser", fallback: true }, { ok: false, reason: "no_device" });
    const { result } = renderHook(() => useReceiptPrinter({ businessId: "b1", service }));
    await waitFor(() => expect(result.current.loaded).toBe(true));

    await act(() => result.current.printReceipt({ data: {} }));
    expect(getToasts().map((t) => t.title)).toEqual([printWarning]);
    await act(() => result.current.openCashDrawer());
    expect(getToasts().map((t) => t.title)).toEqual([drawerWarning]);
  });

  it("stays quiet in browser mode", async () => {
    loaded.config = HARDWARE_DEFAULTS;
    const service = standInService("qz_tray", { ok: true, driver: "browser", fallback: true }, { ok: false, reason: "no_device" });
    const { result } = renderHook(() => useReceiptPrinter({ businessId: "b1", service }));
    await waitFor(() => expect(result.current.loaded).toBe(true));
    await act(() => result.current.printReceipt({ data: {} }));
    await act(() => result.current.openCashDrawer());
    expect(getToasts()).toEqual([]);
  });
});
