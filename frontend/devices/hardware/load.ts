// Loading the effective hardware settings of this device (business defaults with the register's
// override), with a short memory cache and a last-known copy that outlives restarts; and saving
// the business defaults.
import { supabase } from "../../foundation/data";
import { asObject, HARDWARE_DEFAULTS, mergeHardware, normalizeHardwareConfig, normalizeHardwarePatch, type HardwareConfig } from "./config";

export interface HardwareLoadResult {
  config: HardwareConfig;
  /** The register's name, or null. */
  register: string | null;
  /** The register id this device is set to, or null. */
  terminalId: string | null;
  /** The values are a fallback: the last ones known, or the defaults. */
  stale: boolean;
  error: string | null;
}

export interface LoadHardwareOptions {
  force?: boolean;
}

export const HARDWARE_CACHE_MS = 30_000;

export const terminalStorageKey = (businessId: string): string => `kelvora_pos_terminal::${businessId}`;
export const hardwareStorageKey = (businessId: string): string => `kelvora_hw_config::${businessId}`;

const LOAD_FAILED = "Could not load hardware settings.";
const OVERRIDE_FAILED = "Could not load register hardware override.";

const cache = new Map<string, { at: number; value: HardwareLoadResult }>();

function defaults(terminalId: string | null, stale: boolean, error: string | null): HardwareLoadResult {
  return { config: { ...HARDWARE_DEFAULTS }, register: null, terminalId, stale, error };
}

function readStorage(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeStorage(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // A full or blocked storage only costs the offline copy.
  }
}

function textOrNull(value: unknown): string | null {
  return typeof value === "string" && value !== "" ? value : null;
}

function messageOf(error: unknown, fallback: string): string {
  if (error && typeof error === "object" && "message" in error) {
    const message = (error as { message?: unknown }).message;
    if (typeof message === "string" && message.trim()) return message;
  }
  if (typeof error === "string" && error.trim()) return error;
  return fallback;
}

function lastKnownCopy(businessId: string): Omit<HardwareLoadResult, "stale" | "error"> | null {
  const text = readStorage(hardwareStorageKey(businessId));
  if (!text) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    const copy = asObject(parsed);
    if (copy.config == null || typeof copy.config !== "object") return null;
    return {
      config: normalizeHardwareConfig(copy.config),
      register: textOrNull(copy.register),
      terminalId: textOrNull(copy.terminalId),
    };
  } catch {
    return null;
  }
}

/**
 * The hardware settings in force on this device. Never throws: when the back end cannot be
 * reached it answers with the last values known here (or the defaults), marked stale.
 */
export async function loadHardwareConfig(
  businessId: string | null | undefined,
  options: LoadHardwareOptions = {},
): Promise<HardwareLoadResult> {
  if (!businessId) return defaults(null, false, null);

  const cached = cache.get(businessId);
  if (!options?.force && cached && Date.now() - cached.at < HARDWARE_CACHE_MS) return cached.value;

  let error: string | null = null;
  let business: unknown = {};
  try {
    const answer = await supabase.from("businesses").select("settings").eq("id", businessId).maybeSingle();
    if (answer.error) error = messageOf(answer.error, LOAD_FAILED);
    else business = asObject(asObject(answer.data).settings).hardware;
  } catch (e) {
    error = messageOf(e, LOAD_FAILED);
  }

  const terminalId = textOrNull(readStorage(terminalStorageKey(businessId)));
  let register: string | null = null;
  let override: unknown = {};
  if (terminalId && !error) {
    try {
      const answer = await supabase
        .from("pos_terminals")
        .select("name, device_config")
        .eq("id", terminalId)
        .eq("business_id", businessId)
        .maybeSingle();
      if (answer.error) {
        error = messageOf(answer.error, OVERRIDE_FAILED);
      } else if (answer.data) {
        const row = asObject(answer.data);
        register = textOrNull(row.name);
        override = row.device_config;
      }
    } catch (e) {
      error = messageOf(e, OVERRIDE_FAILED);
    }
  }

  if (error) {
    const known = cache.get(businessId)?.value ?? lastKnownCopy(businessId);
    if (known) return { ...known, config: { ...known.config }, stale: true, error };
    return defaults(terminalId, true, error);
  }

  const value: HardwareLoadResult = {
    config: mergeHardware(business, override),
    register,
    terminalId,
    stale: false,
    error: null,
  };
  cache.set(businessId, { at: Date.now(), value });
  writeStorage(hardwareStorageKey(businessId), JSON.stringify({ config: value.config, register, terminalId }));
  return value;
}

/** Drops one business's cached settings, or all of them without an id. */
export function invalidateHardwareConfig(businessId?: string | null): void {
  if (businessId) cache.delete(businessId);
  else cache.clear();
}

/**
 * Saves `patch` into the business's hardware defaults and gives the new defaults. The back end
 * merges the fields into `settings.hardware` in one step and leaves the other settings keys
 * alone, so saves from two devices never undo each other. Throws the back end's error.
 */
export async function saveBusinessHardware(
  businessId: string | null | undefined,
  patch: Partial<HardwareConfig> | Record<string, unknown>,
): Promise<HardwareConfig> {
  if (!businessId) throw new Error("saveBusinessHardware: businessId required");
  const { data, error } = await supabase.rpc("save_business_hardware", {
    p_business_id: businessId,
    p_hardware: normalizeHardwarePatch(patch),
  });
  if (error) throw error;
  invalidateHardwareConfig(businessId);
  return normalizeHardwareConfig(data);
}
