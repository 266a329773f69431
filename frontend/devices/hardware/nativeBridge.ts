// Raw printing through the desktop program's own commands.
import { isDesktopShell } from "../../foundation/app";
import { failureText, type DeviceBridge } from "./bridge";

type Invoke = (command: string, args?: Record<string, unknown>) => Promise<unknown>;

function shellInvoke(): Invoke | null {
  if (!isDesktopShell()) return null;
  const core = (window as unknown as { __SHELL__?: { core?: { invoke?: unknown } } }).__SHELL__?.core;
  const invoke = core?.invoke;
  return typeof invoke === "function" ? (invoke.bind(core) as Invoke) : null;
}

/** The shell rejects with plain text; callers get an Error carrying that text. */
async function call(invoke: Invoke, command: string, args: Record<string, unknown>): Promise<unknown> {
  try {
    return await invoke(command, args);
  } catch (error) {
    throw new Error(failureText(error) || `${command} failed`);
  }
}

export function createNativeBridge(): DeviceBridge {
  async function send(command: "print_receipt" | "open_cash_drawer", unavailable: string, printer: string | null | undefined, dataBase64: string) {
    const invoke = shellInvoke();
    if (!invoke) throw new Error(unavailable);
    await call(invoke, command, { printer: printer ? printer : null, dataBase64 });
  }

  return {
    name: "native",
    capabilities: { raw: true, silent: true, cashDrawer: true },
    isAvailable: async () => shellInvoke() !== null,
    async listPrinters() {
      const invoke = shellInvoke();
      if (!invoke) return [];
      try {
        const list = await invoke("list_printers", {});
        return Array.isArray(list) ? list.filter((p): p is string => typeof p === "string" && p !== "") : [];
      } catch {
        return [];
      }
    },
    async getDefaultPrinter() {
      const invoke = shellInvoke();
      if (!invoke) return null;
      try {
        const name = await invoke("default_printer", {});
        return typeof name === "string" && name !== "" ? name : null;
      } catch {
        return null;
      }
    },
    printRaw: (printer, dataBase64) => send("print_receipt", "Native print bridge unavailable", printer, dataBase64),
    openCashDrawer: (printer, dataBase64) =>
      send("open_cash_drawer", "Native cash-drawer bridge unavailable", printer, dataBase64),
    configureSecurity() {},
    invalidate() {},
  };
}
