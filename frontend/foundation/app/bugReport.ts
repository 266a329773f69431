// Front-end errors recorded in the back end's bug list: one row per fingerprint, counted there,
// and never more than once a minute from this page.
import { supabase } from "../data/client";
import { currentPage } from "./safeUrl";

export const SESSION_ID_KEY = "_sid";
const DEDUPE_WINDOW_MS = 60_000;

// Stack lines from our own sources: the development server serves them under these folders.
const OWN_SOURCE_MARKERS = ["/src/", "/foundation/", "/pos/", "/devices/", "/stations/", "/backoffice/"];

export interface BugReportRecord {
  p_error_message: string;
  p_error_stack: string;
  p_error_type: string;
  p_fingerprint: string;
  p_component_stack: string | null;
  p_page_url: string;
  p_page_path: string;
  p_user_agent: string;
  p_session_id: string | null;
  p_user_id: string | null;
  p_business_id: string | null;
}

let reporterUser: { userId: string | null; businessId: string | null } = { userId: null, businessId: null };
const lastReported = new Map<string, number>();

/** User and business attached to later bug reports (the e-mail is never recorded). */
export function setBugReportUser(userId: string | null, businessId: string | null): void {
  reporterUser = { userId, businessId };
}

/** Java-style 32-bit string hash, as the back end's existing fingerprints were made. */
export function stringHash(text: string): number {
  let hash = 0;
  for (let i = 0; i < text.length; i++) hash = (Math.imul(hash, 31) + text.charCodeAt(i)) | 0;
  return hash;
}

export function bugFingerprint(message: string, stack?: string): string {
  const line =
    (stack ?? "")
      .split("\n")
      .find((l) => OWN_SOURCE_MARKERS.some((marker) => l.includes(marker)))
      ?.trim() ?? "";
  return Math.abs(stringHash(`${message}|${line}`)).toString(36);
}

function readSessionId(): string | null {
  try {
    return window.sessionStorage.getItem(SESSION_ID_KEY);
  } catch {
    return null;
  }
}

/** The tab's id for bug reports, created once per tab at start-up. */
export function ensureTabSessionId(): string | null {
  try {
    const existing = window.sessionStorage.getItem(SESSION_ID_KEY);
    if (existing) return existing;
    const id = Math.random().toString(36).slice(2, 12) + Date.now().toString(36);
    window.sessionStorage.setItem(SESSION_ID_KEY, id);
    return id;
  } catch {
    return null;
  }
}

export function buildBugReport(
  message: string,
  stack: string | undefined,
  type: string | undefined,
  componentStack: string | undefined,
  fingerprint: string,
): BugReportRecord {
  const page = currentPage();
  return {
    p_error_message: String(message ?? "").slice(0, 2000),
    p_error_stack: (stack ?? "").slice(0, 5000),
    p_error_type: type || "runtime",
    p_fingerprint: fingerprint,
    p_component_stack: componentStack ? componentStack.slice(0, 3000) : null,
    p_page_url: page.url,
    p_page_path: page.path,
    p_user_agent: (typeof navigator === "undefined" ? "" : navigator.userAgent).slice(0, 300),
    p_session_id: readSessionId(),
    p_user_id: reporterUser.userId,
    p_business_id: reporterUser.businessId,
  };
}

/** The table's own column names for the record (the fallback writes the table directly). */
export function bugReportRow(record: BugReportRecord) {
  return {
    error_message: record.p_error_message,
    error_stack: record.p_error_stack,
    error_type: record.p_error_type,
    fingerprint: record.p_fingerprint,
    component_stack: record.p_component_stack,
    page_url: record.p_page_url,
    page_path: record.p_page_path,
    user_agent: record.p_user_agent,
    session_id: record.p_session_id,
    user_id: record.p_user_id,
    business_id: record.p_business_id,
  };
}

/** Records an error for the bug list. Never throws: a failing report must not cause another. */
export async function reportBug(message: string, stack?: string, type?: string, componentStack?: string): Promise<void> {
  try {
    const fingerprint = bugFingerprint(String(message ?? ""), stack);
    const now = Date.now();
    const last = lastReported.get(fingerprint);
    if (last !== undefined && now - last < DEDUPE_WINDOW_MS) return;
    lastReported.set(fingerprint, now);
    for (const [key, at] of lastReported) if (now - at >= DEDUPE_WINDOW_MS) lastReported.delete(key);

    const record = buildBugReport(message, stack, type, componentStack, fingerprint);
    let failed = false;
    try {
      const { error } = await supabase.rpc("upsert_bug_report", record);
      failed = Boolean(error);
    } catch {
      failed = true;
    }
    if (failed) await supabase.from("bug_reports").insert(bugReportRow(record));
  } catch {
    // Swallowed on purpose.
  }
}

