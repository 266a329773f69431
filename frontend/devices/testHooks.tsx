// Entry points for the end-to-end tests, present only in test builds (VITE_TEST_HOOKS=1): they
// start a receipt print, a preview or an HTML print the way the sale-complete screen will, so the
// real desktop program and a real browser can be checked before that screen exists.
import { createRoot, type Root } from "react-dom/client";
import { buildReceiptEscPos, bytesToBase64, type ReceiptData } from "./escpos";
import { getPrintService, normalizeHardwareConfig, shouldOpenDrawer, warnAfterPrint } from "./hardware";
import { printHtml, ThermalReceiptPreview } from "./receipt";

const money = (amount: number) => amount.toFixed(2);

let previewRoot: Root | null = null;

export function installTestHooks(): void {
  (window as unknown as { __kelvoraTestHooks: unknown }).__kelvoraTestHooks = {
    /** Prints through the page's print service; answers the result and the bytes the encoder built. */
    async printReceipt(data: ReceiptData, hardware: Record<string, unknown>) {
      const config = normalizeHardwareConfig(hardware);
      const service = getPrintService();
      let browserPrints = 0;
      const result = await service.printReceipt({
        data,
        config,
        formatMoney: money,
        browserTrigger: () => {
          browserPrints += 1;
        },
      });
      warnAfterPrint(result, config, service.bridgeName);
      const expected = buildReceiptEscPos(data, {
        paperWidth: Number(config.paper_width) || 80,
        formatMoney: money,
        qrMode: "none",
        openDrawer: shouldOpenDrawer(config, undefined, data),
        cut: true,
      });
      return { result, browserPrints, expectedBase64: bytesToBase64(expected) };
    },
    /** Shows the receipt preview at one paper width in a layer over the page. */
    showReceiptPreview(data: ReceiptData, width: 58 | 80) {
      let host = document.getElementById("test-receipt-preview");
      if (!host) {
        host = document.createElement("div");
        host.id = "test-receipt-preview";
        host.style.cssText = "position:fixed;inset:0;z-index:9999;background:#fff;overflow:auto;padding:16px";
        document.body.appendChild(host);
        previewRoot = createRoot(host);
      }
      previewRoot!.render(
        <ThermalReceiptPreview data={data} template={{ template_type: width === 58 ? "thermal_58" : "thermal_80" }} formatMoney={money} />,
      );
    },
    printHtml(html: string) {
      return printHtml(html, { title: "Receipt" });
    },
  };
}
