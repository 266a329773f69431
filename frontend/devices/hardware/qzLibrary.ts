// The part of the QZ Tray client library this program uses, and how the library is loaded.
// Everything the QZ Tray bridge does with the agent goes through this interface.

export type Resolver<T> = (value: T) => void;
export type Rejecter = (reason?: unknown) => void;

export interface QzLibrary {
  websocket: {
    isActive(): boolean;
    connect(options?: { retries?: number; delay?: number }): Promise<unknown>;
  };
  printers: {
    /** Without a query: every printer (a list); with one: the matching name. */
    find(query?: string): Promise<string | string[] | null | undefined>;
    getDefault(): Promise<string | null | undefined>;
  };
  configs: {
    create(printer: string, options?: Record<string, unknown>): unknown;
  };
  print(config: unknown, data: unknown[]): Promise<unknown>;
  security: {
    setCertificatePromise(handler: (resolve: Resolver<string>, reject: Rejecter) => void): void;
    setSignaturePromise(handler: (toSign: string) => (resolve: Resolver<string>, reject: Rejecter) => void): void;
    setSignatureAlgorithm?(algorithm: string): void;
  };
}

function isQzLibrary(value: unknown): value is QzLibrary {
  const lib = value as Partial<QzLibrary> | null | undefined;
  return !!lib && typeof lib.websocket?.connect === "function" && typeof lib.print === "function";
}

function pageLibrary(): QzLibrary | null {
  const lib = (globalThis as { qz?: unknown }).qz;
  return isQzLibrary(lib) ? lib : null;
}

/**
 * The library as the page already has it, else the bundled client library, loaded on first use
 * only (browsers without the agent never download it). Rejects when it cannot be loaded.
 */
export async function loadQzLibrary(
  load: () => Promise<unknown> = () => import("qz-tray"),
): Promise<QzLibrary> {
  const present = pageLibrary();
  if (present) return present;
  let loaded: unknown;
  try {
    loaded = await load();
  } catch {
    throw new Error("QZ Tray library could not be loaded");
  }
  const lib = (loaded as { default?: unknown }).default ?? loaded;
  if (!isQzLibrary(lib)) throw new Error("QZ Tray library unavailable");
  return lib;
}
