// The business time zone and the date helpers built on it. Every "today", "this day" and
// "this month" a user sees is computed in the business zone, exact across daylight-saving changes.
import { TZDate } from "@date-fns/tz";
import { format, isValid } from "date-fns";

export interface UtcRange {
  /** ISO instant (UTC) of the first moment of the range. */
  startUtc: string;
  /** ISO instant (UTC) of the first moment after the range. */
  endUtc: string;
}

const DAY_RE = /^(\d{4})-(\d{2})-(\d{2})/;

let businessZone: string | null = null;

/** Whether the platform's date formatter accepts the zone name. */
export function isValidTimeZone(zone: string | null | undefined): zone is string {
  if (!zone) return false;
  try {
    new Intl.DateTimeFormat("en-US", { timeZone: zone });
    return true;
  } catch {
    return false;
  }
}

/**
 * Remembers the business zone (trimmed). Empty means none; so does a name the platform does
 * not know, which would otherwise break every date on the page.
 */
export function setBusinessTimeZone(zone: string | null | undefined): void {
  const z = typeof zone === "string" ? zone.trim() : "";
  if (z && !isValidTimeZone(z)) console.warn(`[time] unknown business time zone "${z}"; using the browser's`);
  businessZone = z && isValidTimeZone(z) ? z : null;
}

/**
 * The browser's zone when it names a place ("Europe/Paris"): not "UTC", not a fixed "Etc/"
 * offset, and accepted by the formatter. Otherwise null.
 */
export function browserTimeZone(): string | null {
  let zone: string | undefined;
  try {
    zone = Intl.DateTimeFormat().resolvedOptions().timeZone;
  } catch {
    return null;
  }
  if (!zone || !zone.includes("/") || zone.startsWith("Etc/")) return null;
  return isValidTimeZone(zone) ? zone : null;
}

/** The business zone, else the browser's, else "UTC". */
export function currentTimeZone(): string {
  return businessZone ?? browserTimeZone() ?? "UTC";
}

const zoneOf = (zone: string | null | undefined) => (zone && isValidTimeZone(zone) ? zone : currentTimeZone());

const toInstant = (value: Date | string | number): Date => (value instanceof Date ? value : new Date(value));

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/** The calendar date a text starts with ("yyyy-MM-dd…"), or null when it names no real date. */
function leadingDay(text: string): [number, number, number] | null {
  const m = DAY_RE.exec(text);
  if (!m) return null;
  const [y, mo, d] = [Number(m[1]), Number(m[2]) - 1, Number(m[3])];
  const check = new Date(Date.UTC(y, mo, d));
  if (check.getUTCFullYear() !== y || check.getUTCMonth() !== mo || check.getUTCDate() !== d) return null;
  return [y, mo, d];
}

const DATE_ONLY_RE = /^\d{4}-\d{2}-\d{2}$/;

/**
 * That instant's calendar date in the zone, "yyyy-MM-dd"; "" for an invalid instant. A bare
 * "yyyy-MM-dd" already is a calendar date and comes back as it is.
 */
export function dateInZone(date: Date | string | number, zone?: string | null): string {
  if (typeof date === "string" && DATE_ONLY_RE.test(date)) return leadingDay(date) ? date : "";
  const instant = toInstant(date);
  if (!isValid(instant)) return "";
  return format(new TZDate(instant.getTime(), zoneOf(zone)), "yyyy-MM-dd");
}

/** Today's date in the zone (the business zone by default), "yyyy-MM-dd". */
export function todayInZone(zone?: string | null): string {
  return dateInZone(new Date(), zone);
}

/** Calendar arithmetic on a "yyyy-MM-dd" date; the text comes back unchanged when it is not a date. */
export function addDays(day: string, n: number): string {
  const parts = typeof day === "string" ? leadingDay(day) : null;
  if (!parts || !Number.isFinite(n)) return day;
  const d = new Date(Date.UTC(parts[0], parts[1], parts[2] + Math.trunc(n)));
  return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
}

/** The calendar day a caller means: a leading "yyyy-MM-dd", another instant's date in the zone, or today. */
function dayParts(day: Date | string | number | null | undefined, zone: string): [number, number, number] {
  const text =
    day === null || day === undefined || day === ""
      ? todayInZone(zone)
      : typeof day === "string" && DAY_RE.test(day)
        ? day
        : dateInZone(day, zone);
  const parts = leadingDay(text);
  if (!parts) throw new RangeError(`Not a date: ${String(day)}`);
  return parts;
}

/**
 * The first instant of a calendar day in the zone. Where midnight is skipped by a clock change,
 * the day starts at the first local time that exists.
 */
function startOfZonedDay(year: number, month: number, date: number, zone: string): Date {
  return new Date(new TZDate(year, month, date, 0, 0, 0, 0, zone).getTime());
}

/** One calendar day in the zone as a UTC range (23 or 25 hours long on clock-change days). */
export function dayRangeUtc(day?: Date | string | number | null, zone?: string | null): UtcRange {
  const z = zoneOf(zone);
  const [y, m, d] = dayParts(day, z);
  return {
    startUtc: startOfZonedDay(y, m, d, z).toISOString(),
    endUtc: startOfZonedDay(y, m, d + 1, z).toISOString(),
  };
}

/** From the start of `from` to the start of the day after `to`, in the zone. */
export function rangeUtc(
  from: Date | string | number | null | undefined,
  to: Date | string | number | null | undefined,
  zone?: string | null,
): UtcRange {
  const z = zoneOf(zone);
  return { startUtc: dayRangeUtc(from, z).startUtc, endUtc: dayRangeUtc(to, z).endUtc };
}

/** The calendar month containing the day, in the zone, as a UTC range. */
export function monthRangeUtc(day?: Date | string | number | null, zone?: string | null): UtcRange {
  const z = zoneOf(zone);
  const [y, m] = dayParts(day, z);
  return {
    startUtc: startOfZonedDay(y, m, 1, z).toISOString(),
    endUtc: startOfZonedDay(y, m + 1, 1, z).toISOString(),
  };
}

/** An instant formatted in the zone (date-fns pattern); "" for an invalid instant. */
export function formatInZone(
  instant: Date | string | number,
  pattern = "yyyy-MM-dd HH:mm",
  zone?: string | null,
): string {
  const d = toInstant(instant);
  if (!isValid(d)) return "";
  return format(new TZDate(d.getTime(), zoneOf(zone)), pattern);
}
