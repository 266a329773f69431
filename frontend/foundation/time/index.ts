export {
  setBusinessTimeZone,
  currentTimeZone,
  browserTimeZone,
  isValidTimeZone,
  todayInZone,
  dateInZone,
  addDays,
  dayRangeUtc,
  rangeUtc,
  monthRangeUtc,
  formatInZone,
} from "./zone";
export type { UtcRange } from "./zone";
