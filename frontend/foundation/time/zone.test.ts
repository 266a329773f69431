import {
  addDays,
  browserTimeZone,
  currentTimeZone,
  dateInZone,
  dayRangeUtc,
  formatInZone,
  monthRangeUtc,
  rangeUtc,
  setBusinessTimeZone,
  todayInZone,
} from "./zone";

const hours = (r: { startUtc: string; endUtc: string }) => (Date.parse(r.endUtc) - Date.parse(r.startUtc)) / 3_600_000;

/** Makes the platform report `zone` as the browser's zone. */
function browserZoneIs(zone: string) {
  const real = Intl.DateTimeFormat.prototype.resolvedOptions;
  vi.spyOn(Intl.DateTimeFormat.prototype, "resolvedOptions").mockImplementation(function (this: Intl.DateTimeFormat) {
    return { ...real.call(this), timeZone: zone };
  });
}

afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
  setBusinessTimeZone(null);
});

describe("day and month ranges", () => {
  it.each([
    // day, zone, start, end, hours
    ["2024-03-10", "America/New_York", "2024-03-10T05:00:00.000Z", "2024-03-11T04:00:00.000Z", 23],
    ["2024-11-03", "America/New_York", "2024-11-03T04:00:00.000Z", "2024-11-04T05:00:00.000Z", 25],
    ["2024-03-31", "Europe/London", "2024-03-31T00:00:00.000Z", "2024-03-31T23:00:00.000Z", 23],
    ["2024-10-27", "Europe/Berlin", "2024-10-26T22:00:00.000Z", "2024-10-27T23:00:00.000Z", 25],
    ["2024-10-06", "Australia/Sydney", "2024-10-05T14:00:00.000Z", "2024-10-06T13:00:00.000Z", 23],
    // Midnight does not exist there that day: the day starts at 01:00.
    ["2024-09-08", "America/Santiago", "2024-09-08T04:00:00.000Z", "2024-09-09T03:00:00.000Z", 23],
    ["2024-12-31", "Asia/Kolkata", "2024-12-30T18:30:00.000Z", "2024-12-31T18:30:00.000Z", 24],
    ["2024-12-31T23:59:59Z", "Pacific/Auckland", "2024-12-30T11:00:00.000Z", "2024-12-31T11:00:00.000Z", 24],
  ])("dayRangeUtc(%s, %s)", (day, zone, start, end, h) => {
    const r = dayRangeUtc(day, zone);
    expect(r).toEqual({ startUtc: start, endUtc: end });
    expect(hours(r)).toBe(h);
  });

  it.each([
    ["2024-03-15", "America/New_York", "2024-03-01T05:00:00.000Z", "2024-04-01T04:00:00.000Z"],
    ["2024-12-31", "America/New_York", "2024-12-01T05:00:00.000Z", "2025-01-01T05:00:00.000Z"],
    ["2025-01-01", "Asia/Tokyo", "2024-12-31T15:00:00.000Z", "2025-01-31T15:00:00.000Z"],
    ["2024-10-15", "Europe/London", "2024-09-30T23:00:00.000Z", "2024-11-01T00:00:00.000Z"],
  ])("monthRangeUtc(%s, %s)", (day, zone, start, end) => {
    expect(monthRangeUtc(day, zone)).toEqual({ startUtc: start, endUtc: end });
  });

  it("spans from the start of `from` to the start of the day after `to`", () => {
    expect(rangeUtc("2024-12-30", "2025-01-02", "Europe/Paris")).toEqual({
      startUtc: "2024-12-29T23:00:00.000Z",
      endUtc: "2025-01-02T23:00:00.000Z",
    });
  });

  it("takes an instant's date in the zone, and today when no day is given", () => {
    vi.useFakeTimers({ now: new Date("2024-07-01T02:30:00Z"), toFake: ["Date"] });
    // 22:30 on June 30th in New York.
    expect(dayRangeUtc(undefined, "America/New_York").startUtc).toBe("2024-06-30T04:00:00.000Z");
    expect(dayRangeUtc(new Date("2024-07-01T02:30:00Z"), "Asia/Tokyo").startUtc).toBe("2024-06-30T15:00:00.000Z");
    expect(() => dayRangeUtc("someday", "UTC")).toThrow(RangeError);
    // Not a calendar date: refused rather than rolled over into March.
    expect(() => dayRangeUtc("2023-02-29", "UTC")).toThrow(RangeError);
  });
});

describe("dates in a zone", () => {
  it("gives an instant's calendar date and formatted time per zone", () => {
    const instant = "2024-12-31T23:30:00Z";
    expect([dateInZone(instant, "UTC"), dateInZone(instant, "Asia/Kolkata"), dateInZone(instant, "America/Los_Angeles")]).toEqual([
      "2024-12-31",
      "2025-01-01",
      "2024-12-31",
    ]);
    expect(formatInZone(instant, undefined, "Asia/Kolkata")).toBe("2025-01-01 05:00");
    expect(formatInZone(instant, "HH:mm xxx", "America/St_Johns")).toBe("20:00 -03:30");
    expect([dateInZone("garbage", "UTC"), formatInZone(NaN, undefined, "UTC")]).toEqual(["", ""]);
    // A bare date is a calendar day, not midnight UTC.
    expect(dateInZone("2024-03-10", "America/Los_Angeles")).toBe("2024-03-10");
  });

  it("today follows the business zone", () => {
    vi.useFakeTimers({ now: new Date("2024-07-01T02:30:00Z"), toFake: ["Date"] });
    setBusinessTimeZone("  America/Chicago ");
    expect(currentTimeZone()).toBe("America/Chicago");
    expect(todayInZone()).toBe("2024-06-30");
    expect(todayInZone("Europe/Rome")).toBe("2024-07-01");
  });

  it.each([
    ["2024-02-28", 1, "2024-02-29"],
    ["2023-02-28", 1, "2023-03-01"],
    ["2024-12-31", 1, "2025-01-01"],
    ["2025-01-01", -1, "2024-12-31"],
    ["2024-03-10", 0, "2024-03-10"],
    ["2024-01-31", 30, "2024-03-01"],
    ["not a day", 1, "not a day"],
    ["2024-02-30", 1, "2024-02-30"],
  ])("addDays(%s, %d) → %s", (day, n, expected) => {
    expect(addDays(day, n)).toBe(expected);
  });
});

describe("which zone is in effect", () => {
  it.each([
    ["Europe/Paris", "Europe/Paris"],
    ["UTC", null],
    ["Etc/GMT+3", null],
    ["Etc/UTC", null],
    ["Not/AZone", null],
  ])("browser zone %s → %s", (zone, expected) => {
    browserZoneIs(zone);
    expect(browserTimeZone()).toBe(expected);
  });

  it("prefers a usable business zone, then the browser's, then UTC", () => {
    browserZoneIs("Etc/GMT+3");
    expect(currentTimeZone()).toBe("UTC");
    vi.restoreAllMocks();
    browserZoneIs("Asia/Dubai");
    expect(currentTimeZone()).toBe("Asia/Dubai");
    setBusinessTimeZone("Asia/Kathmandu");
    expect(currentTimeZone()).toBe("Asia/Kathmandu");
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    setBusinessTimeZone("Mars/Olympus_Mons"); // unusable: ignored rather than breaking every date
    expect(currentTimeZone()).toBe("Asia/Dubai");
    setBusinessTimeZone("   ");
    expect(currentTimeZone()).toBe("Asia/Dubai");
  });
});
