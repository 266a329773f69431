// The browser's print dialog: the path of last resort for every receipt.
import type { BrowserBridge } from "./bridge";

export function createBrowserBridge(): BrowserBridge {
  return {
    name: "browser",
    capabilities: { raw: false, silent: false, cashDrawer: false },
    isAvailable: async () => true,
    openCashDrawer: async () => false,
    print(options) {
      const trigger = options?.browserTrigger;
      if (typeof trigger === "function") return (trigger as () => unknown)();
      return window.print();
    },
  };
}
