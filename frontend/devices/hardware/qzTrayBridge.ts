// Raw printing through the QZ Tray agent, for the front end in an ordinary browser.
import type { AgentSecurity, DeviceBridge } from "./bridge";
import { loadQzLibrary, type QzLibrary } from "./qzLibrary";

export const QZ_AVAILABILITY_MS = 15_000;
export const NO_PRINTER = "No printer selected and no system default found.";

export interface QzTrayBridgeOptions {
  load?: () => Promise<QzLibrary>;
  fetch?: typeof fetch;
  now?: () => number;
}

export function createQzTrayBridge(options: QzTrayBridgeOptions = {}): DeviceBridge {
  const load = options.load ?? (() => loadQzLibrary());
  const doFetch: typeof fetch = (...args) => (options.fetch ?? globalThis.fetch)(...args);
  const now = options.now ?? Date.now;

  let library: Promise<QzLibrary> | null = null;
  let security: AgentSecurity | null = null;
  let secured: QzLibrary | null = null;
  let availability: { at: number; value: boolean } | null = null;
  let connecting: Promise<void> | null = null;

  function applySecurity(qz: QzLibrary): void {
    if (!security || secured === qz) return;
    secured = qz;
    const { certUrl, signUrl } = security;
    if (!certUrl) return;
    qz.security.setCertificatePromise((resolve, reject) => {
      doFetch(certUrl, { cache: "no-store" })
        .then((res) => (res.ok ? res.text() : Promise.reject(new Error(`cert ${res.status}`))))
        .then(resolve, reject);
    });
    if (!signUrl) return;
    qz.security.setSignatureAlgorithm?.("SHA512");
    qz.security.setSignaturePromise((toSign) => (resolve, reject) => {
      doFetch(signUrl, { method: "POST", headers: { "Content-Type": "text/plain" }, body: toSign })
        .then((res) => (res.ok ? res.text() : Promise.reject(new Error(`sign ${res.status}`))))
        .then(resolve, reject);
    });
  }

  /** The library, loaded once; a failed load is forgotten so the next call tries again. */
  function loadLibrary(): Promise<QzLibrary> {
    if (!library) {
      library = load().then(
        (qz) => {
          applySecurity(qz);
          return qz;
        },
        (error) => {
          library = null;
          throw error;
        },
      );
    }
    return library;
  }

  /** One connection attempt at a time, shared by every caller until it settles. */
  function connect(qz: QzLibrary, retries: number, delay: number): Promise<void> {
    if (!connecting) {
      connecting = Promise.resolve()
        .then(() => qz.websocket.connect({ retries, delay }))
        .then(() => undefined)
        .finally(() => {
          connecting = null;
        });
    }
    return connecting;
  }

  async function connected(): Promise<QzLibrary> {
    const qz = await loadLibrary();
    if (!qz.websocket.isActive()) await connect(qz, 1, 1);
    return qz;
  }

  async function defaultPrinter(): Promise<string | null> {
    try {
      const qz = await connected();
      const name = await qz.printers.getDefault();
      return typeof name === "string" && name !== "" ? name : null;
    } catch {
      return null;
    }
  }

  async function printRaw(printer: string | null | undefined, dataBase64: string): Promise<void> {
    const qz = await connected();
    const target = printer || (await defaultPrinter());
    if (!target) throw new Error(NO_PRINTER);
    const config = qz.configs.create(target, { encoding: "UTF-8" });
    await qz.print(config, [{ type: "raw", format: "command", flavor: "base64", data: dataBase64 }]);
  }

  return {
    name: "qz_tray",
    capabilities: { raw: true, silent: true, cashDrawer: true },
    async isAvailable() {
      if (availability && now() - availability.at < QZ_AVAILABILITY_MS) return availability.value;
      let value = false;
      try {
        const qz = await loadLibrary();
        if (!qz.websocket.isActive()) await connect(qz, 0, 0);
        value = qz.websocket.isActive();
      } catch {
        value = false;
      }
      availability = { at: now(), value };
      return value;
    },
    async listPrinters() {
      try {
        const qz = await connected();
        const found = await qz.printers.find();
        const list = Array.isArray(found) ? found : found ? [found] : [];
        return list.filter((p): p is string => typeof p === "string" && p !== "");
      } catch {
        return [];
      }
    },
    getDefaultPrinter: defaultPrinter,
    printRaw,
    openCashDrawer: printRaw,
    configureSecurity(settings) {
      if (security) return;
      security = { certUrl: settings?.certUrl || null, signUrl: settings?.signUrl || null };
      // A library already loaded gets the set-up now; otherwise it is applied on load.
      library?.then(applySecurity, () => undefined);
    },
    invalidate() {
      availability = null;
    },
  };
}
