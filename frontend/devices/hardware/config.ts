// The hardware settings record of a business or register, its defaults and its coercion.
import type { ReceiptData } from "../escpos";

export type PrintMode = "device_server" | "browser";
export type CardMode = "standalone" | "integrated";
export type PaperWidth = 58 | 80;

export interface HardwareConfig {
  /** "device_server": silent printing through a device bridge; "browser": the print dialog. */
  print_mode: PrintMode;
  /** Printer as the bridge names it; empty means the bridge's default printer. */
  printer_name: string;
  paper_width: PaperWidth;
  /** Kick the drawer on cash sales. */
  cash_drawer: boolean;
  /** Print the receipt as soon as a sale completes. */
  auto_print: boolean;
  card_mode: CardMode;
  card_machine_label: string;
}

export const HARDWARE_DEFAULTS: Readonly<HardwareConfig> = Object.freeze({
  print_mode: "browser",
  printer_name: "",
  paper_width: 80,
  cash_drawer: false,
  auto_print: false,
  card_mode: "integrated",
  card_machine_label: "",
});

const HARDWARE_KEYS = Object.keys(HARDWARE_DEFAULTS) as (keyof HardwareConfig)[];

const CARD_LABEL_MAX = 60;

function isRecord(value: unknown): value is Record<string, unknown> {
  return value != null && typeof value === "object" && !Array.isArray(value);
}

/** A JSON object read from the back end, or an empty one for anything else. */
export function asObject(value: unknown): Record<string, unknown> {
  return isRecord(value) ? value : {};
}

function coerce<K extends keyof HardwareConfig>(key: K, value: unknown): HardwareConfig[K] {
  switch (key) {
    case "print_mode":
      return (value === "device_server" ? "device_server" : "browser") as HardwareConfig[K];
    case "printer_name":
      return String(value) as HardwareConfig[K];
    case "paper_width":
      return (Number(value) === 58 ? 58 : 80) as HardwareConfig[K];
    case "cash_drawer":
    case "auto_print":
      return Boolean(value) as HardwareConfig[K];
    case "card_mode":
      return (value === "standalone" ? "standalone" : "integrated") as HardwareConfig[K];
    case "card_machine_label":
      return String(value).trim().slice(0, CARD_LABEL_MAX) as HardwareConfig[K];
    default:
      return value as HardwareConfig[K];
  }
}

/**
 * The full record from a partial one: each known field that is present and not null is
 * coerced to its allowed values; every other field keeps its default.
 */
export function normalizeHardwareConfig(partial?: unknown): HardwareConfig {
  const source = asObject(partial);
  const config = { ...HARDWARE_DEFAULTS } as HardwareConfig;
  for (const key of HARDWARE_KEYS) {
    const value = source[key];
    if (value === undefined || value === null) continue;
    (config as unknown as Record<string, unknown>)[key] = coerce(key, value);
  }
  return config;
}

/**
 * Only the known fields of a patch that carry a value, each coerced as in the full record;
 * the keys it leaves out stay as they are stored.
 */
export function normalizeHardwarePatch(patch?: unknown): Partial<HardwareConfig> {
  const source = asObject(patch);
  const out: Record<string, unknown> = {};
  for (const key of HARDWARE_KEYS) {
    const value = source[key];
    if (value === undefined || value === null) continue;
    out[key] = coerce(key, value);
  }
  return out as Partial<HardwareConfig>;
}

/** Business defaults with a register's override on top; empty override values do not count. */
export function mergeHardware(business: unknown, override: unknown): HardwareConfig {
  const merged: Record<string, unknown> = { ...asObject(business) };
  for (const [key, value] of Object.entries(asObject(override))) {
    if (value !== undefined && value !== null) merged[key] = value;
  }
  return normalizeHardwareConfig(merged);
}

/** True when any payment of the receipt is a cash payment. */
export function isCashSale(receipt: Pick<ReceiptData, "payments"> | null | undefined): boolean {
  const payments = receipt?.payments;
  if (!Array.isArray(payments)) return false;
  return payments.some((p) => typeof p?.payment_mode === "string" && p.payment_mode.trim().toLowerCase() === "cash");
}

/**
 * Whether a receipt print kicks the drawer: only with a drawer configured, and then as the
 * caller says, or for a cash sale when the caller leaves it open.
 */
export function shouldOpenDrawer(
  config: Pick<HardwareConfig, "cash_drawer">,
  openDrawer: boolean | null | undefined,
  receipt: Pick<ReceiptData, "payments"> | null | undefined,
): boolean {
  if (config.cash_drawer !== true) return false;
  if (openDrawer != null) return openDrawer === true;
  return isCashSale(receipt);
}
