// A small stand-in for the QZ Tray client library: an agent with a socket that may refuse to
// connect, a printer list, a default printer, and a record of what was printed and set up.
import type { QzLibrary, Rejecter, Resolver } from "../qzLibrary";

export interface FakeQzOptions {
  running?: boolean;
  printers?: string | string[] | null;
  defaultPrinter?: string | null;
  /** Milliseconds a connection attempt takes. */
  connectDelay?: number;
}

export interface FakeQz {
  qz: QzLibrary;
  state: Required<FakeQzOptions> & { active: boolean };
  connects: Array<{ retries?: number; delay?: number }>;
  printed: Array<{ config: unknown; data: unknown[] }>;
  certificate?: (resolve: Resolver<string>, reject: Rejecter) => void;
  signer?: (toSign: string) => (resolve: Resolver<string>, reject: Rejecter) => void;
  algorithm?: string;
}

export function createFakeQz(options: FakeQzOptions = {}): FakeQz {
  const fake: FakeQz = {
    state: { running: true, printers: ["Front", "Back"], defaultPrinter: "Front", connectDelay: 0, ...options, active: false },
    connects: [],
    printed: [],
    qz: undefined as unknown as QzLibrary,
  };
  fake.qz = {
    websocket: {
      isActive: () => fake.state.active,
      connect: (opts) => {
        fake.connects.push(opts ?? {});
        return new Promise((resolve, reject) =>
          setTimeout(() => {
            if (!fake.state.running) return reject(new Error("Unable to establish connection with QZ"));
            fake.state.active = true;
            resolve(undefined);
          }, fake.state.connectDelay),
        );
      },
    },
    printers: {
      find: async () => fake.state.printers,
      getDefault: async () => fake.state.defaultPrinter,
    },
    configs: { create: (printer, opts) => ({ printer, ...opts }) },
    print: async (config, data) => {
      if (!fake.state.active) throw new Error("A connection to QZ has not been established yet");
      fake.printed.push({ config, data });
    },
    security: {
      setCertificatePromise: (handler) => void (fake.certificate = handler),
      setSignaturePromise: (handler) => void (fake.signer = handler),
      setSignatureAlgorithm: (algorithm) => void (fake.algorithm = algorithm),
    },
  };
  return fake;
}
