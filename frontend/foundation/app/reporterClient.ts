// The error-reporting client: turns events into JSON posts to the configured collector. Loaded
// on demand, when the page is idle, so it never delays the first screen.
import { safeUrl } from "./safeUrl";

export interface ReporterException {
  type: string;
  value: string;
  stacktrace?: string;
}

export interface ReporterUser {
  id: string | null;
  business_id: string | null;
}

export interface ReporterEvent {
  level: "fatal" | "error";
  message?: string;
  exception?: { values: ReporterException[] };
  tags: Record<string, string>;
  fingerprint?: string[];
  contexts?: Record<string, Record<string, unknown>>;
  user?: ReporterUser;
  environment?: string;
  release?: string;
  timestamp?: string;
  request?: { url: string };
}

export interface ReporterOptions {
  /** Collector address; empty means events are dropped. */
  dsn: string;
  environment: string;
  release?: string;
  tracesSampleRate: number;
  sendDefaultPii: boolean;
  beforeSend?: (event: ReporterEvent) => ReporterEvent | null;
}

export interface ReporterClient {
  setTag(key: string, value: string): void;
  setUser(user: ReporterUser | null): void;
  captureEvent(event: ReporterEvent): void;
}

export function init(options: ReporterOptions): ReporterClient {
  const tags: Record<string, string> = {};
  let user: ReporterUser | null = null;

  return {
    setTag(key, value) {
      tags[key] = value;
    },
    setUser(next) {
      user = next;
    },
    captureEvent(event) {
      if (!options.dsn) return;
      let prepared: ReporterEvent | null = {
        ...event,
        tags: { ...tags, ...event.tags },
        ...(user ? { user } : {}),
        environment: options.environment,
        ...(options.release ? { release: options.release } : {}),
        timestamp: new Date().toISOString(),
        ...(typeof window !== "undefined" ? { request: { url: safeUrl(window.location.href) } } : {}),
      };
      try {
        if (options.beforeSend) prepared = options.beforeSend(prepared);
      } catch {
        return; // an event the hook cannot vet is not sent
      }
      if (!prepared) return;
      try {
        void fetch(options.dsn, {
          method: "POST",
          headers: { "Content-Type": "application/json" },
          body: JSON.stringify(prepared),
          keepalive: true,
        }).catch(() => undefined);
      } catch {
        // Reporting is best effort.
      }
    },
  };
}
