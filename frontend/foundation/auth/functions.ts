// Calls to the back end's server functions, with the error text the function itself answered.
import { supabase } from "../data/client";

export interface FunctionFailure {
  message: string;
  /** The JSON body the function answered with its failure status, when there was one. */
  body: Record<string, unknown> | null;
}

export interface FunctionResult<T> {
  data: T | null;
  error: FunctionFailure | null;
}

async function failureBody(error: unknown): Promise<Record<string, unknown> | null> {
  const context = (error as { context?: unknown } | null)?.context;
  if (!context || typeof (context as Response).clone !== "function") return null;
  try {
    const parsed: unknown = await (context as Response).clone().json();
    return parsed && typeof parsed === "object" ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export async function invokeFunction<T = Record<string, unknown>>(
  name: string,
  body: unknown,
  headers?: Record<string, string>,
): Promise<FunctionResult<T>> {
  try {
    const { data, error } = await supabase.functions.invoke<T>(name, { body: body as Record<string, unknown>, headers });
    if (error) {
      const message = typeof (error as { message?: unknown }).message === "string" ? (error as { message: string }).message : String(error);
      return { data: null, error: { message, body: await failureBody(error) } };
    }
    return { data: (data ?? null) as T | null, error: null };
  } catch (e) {
    return { data: null, error: { message: e instanceof Error ? e.message : String(e), body: null } };
  }
}

/**
 * The text to show for a failed call: the function's own `error`, else the step's fallback. The
 * client's generic "non-2xx" wording never reaches the page.
 */
export function failureText(error: FunctionFailure | null | undefined, fallback: string): string {
  const own = error?.body?.error;
  if (typeof own === "string" && own.trim()) return own;
  const message = error?.message ?? "";
  if (!message || /non-2xx/i.test(message)) return fallback;
  return message;
}
