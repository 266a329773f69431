// Error capture: every captured error becomes a bug report, and (throttled) an event for the
// outside error-reporting service, whose client is loaded lazily and only once.
import { APP_VERSION, settings } from "../config";
import { reportBug, setBugReportUser } from "./bugReport";
import { hostKind } from "./host";
import type { ReporterClient, ReporterEvent, ReporterUser } from "./reporterClient";

export interface CaptureContext {
  type?: string;
  /** Marks errors on paths where money is at stake; the event's level becomes "fatal". */
  critical?: string;
  fingerprint?: string[];
  componentStack?: string;
}

const THROTTLE_MS = 10_000;
// Before the client is ready; the throttle keeps this small, the cap keeps it bounded if the
// client never loads.
const MAX_QUEUED = 100;
const STACK_LIMIT = 5000;

const EMAIL_PATTERN = /[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}/g;

let client: ReporterClient | null = null;
let starting: Promise<void> | null = null;
let pendingUser: ReporterUser | null | undefined;
const queue: ReporterEvent[] = [];
const lastSent = new Map<string, number>();

export function redactEmails(text: string): string {
  return text.replace(EMAIL_PATTERN, "[redacted-email]");
}

/** The before-send hook: no e-mail address leaves the page in a message, value or stack. */
export function redactEvent(event: ReporterEvent): ReporterEvent {
  return {
    ...event,
    ...(event.message !== undefined ? { message: redactEmails(event.message) } : {}),
    ...(event.exception
      ? {
          exception: {
            values: event.exception.values.map((value) => ({
              ...value,
              value: redactEmails(value.value),
              ...(value.stacktrace !== undefined ? { stacktrace: redactEmails(value.stacktrace) } : {}),
            })),
          },
        }
      : {}),
  };
}

function buildEvent(error: Error, context: CaptureContext): ReporterEvent {
  const tags: Record<string, string> = { report_type: context.type || "captured" };
  if (context.critical) tags.critical = context.critical;
  return {
    level: context.critical ? "fatal" : "error",
    exception: {
      values: [{ type: error.name || "Error", value: error.message, stacktrace: error.stack?.slice(0, STACK_LIMIT) }],
    },
    tags,
    ...(context.fingerprint?.length ? { fingerprint: context.fingerprint } : {}),
    ...(context.componentStack ? { contexts: { react: { componentStack: context.componentStack } } } : {}),
  };
}

export function captureException(error: unknown, context: CaptureContext = {}): void {
  if (!(error instanceof Error)) return;
  void reportBug(error.message, error.stack, context.type || "captured", context.componentStack);

  const key = `${error.message}|${context.critical ?? ""}`;
  const now = Date.now();
  const last = lastSent.get(key);
  if (last !== undefined && now - last < THROTTLE_MS) return;
  lastSent.set(key, now);
  for (const [k, at] of lastSent) if (now - at >= THROTTLE_MS) lastSent.delete(k);

  const event = buildEvent(error, context);
  if (client) {
    client.captureEvent(event);
    return;
  }
  queue.push(event);
  if (queue.length > MAX_QUEUED) queue.shift();
}

/** For money paths (sale recording and the like). */
export function captureCriticalException(error: unknown, context: CaptureContext = {}): void {
  captureException(error, { ...context, critical: context.critical || "money" });
}

/** Loads and starts the reporter once; a failed start leaves it off and a later call tries again. */
export function initErrorReporter(): Promise<void> {
  if (client) return Promise.resolve();
  if (starting) return starting;
  starting = (async () => {
    try {
      const mod = await import("./reporterClient");
      const ready = mod.init({
        dsn: settings.errorReportingUrl,
        environment: "production",
        release: undefined,
        tracesSampleRate: 0,
        sendDefaultPii: false,
        beforeSend: redactEvent,
      });
      ready.setTag("platform", hostKind());
      ready.setTag("app_version", APP_VERSION);
      if (pendingUser !== undefined) ready.setUser(pendingUser);
      pendingUser = undefined;
      client = ready;
      for (const event of queue.splice(0)) ready.captureEvent(event);
    } catch (error) {
      console.warn("[errors] Error reporter did not start:", error);
    } finally {
      starting = null;
    }
  })();
  return starting;
}

/** Called once the profile is known. The e-mail is accepted for the callers' sake but never sent. */
export function setReporterUser(userId: string | null, _email: string | null | undefined, businessId: string | null): void {
  setBugReportUser(userId, businessId);
  const user: ReporterUser = { id: userId, business_id: businessId };
  if (client) client.setUser(user);
  else pendingUser = user;
}

export function clearReporterUser(): void {
  setBugReportUser(null, null);
  if (client) client.setUser(null);
  else pendingUser = null;
}

/** Schedules the reporter's start for when the page is idle, as both entries do at start-up. */
export function scheduleErrorReporter(): void {
  const w = window as Window & { requestIdleCallback?: (cb: () => void, opts?: { timeout: number }) => number };
  if (typeof w.requestIdleCallback === "function") w.requestIdleCallback(() => void initErrorReporter(), { timeout: 4000 });
  else window.setTimeout(() => void initErrorReporter(), 1500);
}
