// Where the page runs (desktop shell, mobile wrapper or a plain browser) and the addresses and
// paths that depend on it.
import { settings } from "../config";

export type HostKind = "desktop" | "mobile" | "web";

interface ShellBridge {
  core?: { invoke?: unknown };
}

interface NativeWrapper {
  isNativePlatform?: () => boolean;
}

// Read through a local view of the window so this file does not fix the global types of the
// bridge objects for the modules that actually talk to them.
function hostWindow(): { __SHELL__?: ShellBridge; KelvoraNative?: NativeWrapper } | undefined {
  return typeof window === "undefined" ? undefined : (window as unknown as { __SHELL__?: ShellBridge; KelvoraNative?: NativeWrapper });
}

export function isDesktopShell(): boolean {
  return typeof hostWindow()?.__SHELL__?.core?.invoke === "function";
}

export function isMobileWrapper(): boolean {
  try {
    return hostWindow()?.KelvoraNative?.isNativePlatform?.() === true;
  } catch {
    return false;
  }
}

export function isNativeHost(): boolean {
  return isDesktopShell() || isMobileWrapper();
}

export function hostKind(): HostKind {
  if (isDesktopShell()) return "desktop";
  if (isMobileWrapper()) return "mobile";
  return "web";
}

/**
 * The address of the public web application. Inside a native host the page's own origin is a
 * private scheme nobody else can open, so links that leave the device use the configured address.
 */
export function publicWebUrl(): string {
  const own = typeof window === "undefined" ? "" : window.location.origin;
  if (!isNativeHost()) return own;
  return settings.publicWebUrl.replace(/\/+$/, "") || own;
}

const PUBLIC_PATHS = [
  /^\/(shop|kiosk|pay|pl|book|portal|customer-display)(\/|$)/,
  /^\/invoice\/[^/]+\/pay(\/|$)/,
  /^\/(invoices|orders)\/[^/]+(\/|$)/,
];

/** Pages that customers open: no cookie bar, offline badge or install prompt on them. */
export function isPublicPath(path: string): boolean {
  return PUBLIC_PATHS.some((pattern) => pattern.test(path));
}
