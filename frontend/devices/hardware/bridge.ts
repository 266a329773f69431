// The one shape shared by the three print paths, and the names the interface shows for them.

export type BridgeName = "native" | "qz_tray" | "browser";

export interface BridgeCapabilities {
  raw: boolean;
  silent: boolean;
  cashDrawer: boolean;
}

/** Signing set-up for the print agent; both addresses are empty unless the build sets them. */
export interface AgentSecurity {
  certUrl?: string | null;
  signUrl?: string | null;
}

/** A path that sends raw ESC/POS bytes to a printer without a dialog. */
export interface DeviceBridge {
  readonly name: Exclude<BridgeName, "browser">;
  readonly capabilities: BridgeCapabilities;
  isAvailable(): Promise<boolean>;
  /** Printer names; empty on any failure. */
  listPrinters(): Promise<string[]>;
  /** The default printer's name, or null on failure. */
  getDefaultPrinter(): Promise<string | null>;
  /** Sends base64 bytes to `printer` (empty or null: the default printer). Throws on failure. */
  printRaw(printer: string | null | undefined, dataBase64: string): Promise<void>;
  openCashDrawer(printer: string | null | undefined, dataBase64: string): Promise<void>;
  configureSecurity(security: AgentSecurity): void;
  /** Forgets the cached availability. */
  invalidate(): void;
}

/** The browser's own print dialog: always there, never silent, no drawer. */
export interface BrowserBridge {
  readonly name: "browser";
  readonly capabilities: BridgeCapabilities;
  isAvailable(): Promise<boolean>;
  openCashDrawer(): Promise<false>;
  print(options?: { browserTrigger?: unknown }): unknown;
}

export type PrintBridge = DeviceBridge | BrowserBridge;

export const BRIDGE_LABELS: Readonly<Record<string, string>> = Object.freeze({
  native: "Kelvora Desktop",
  qz_tray: "QZ Tray",
});

/** The name a bridge goes by in the interface ("Print agent" for any other). */
export function bridgeLabel(name: string | null | undefined): string {
  return (name && BRIDGE_LABELS[name]) || "Print agent";
}

/** The text of a failure, whatever was thrown or rejected. */
export function failureText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && "message" in error) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string") return message;
  }
  return error == null ? "" : String(error);
}
