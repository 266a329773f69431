import { HARDWARE_DEFAULTS, isCashSale, normalizeHardwareConfig, shouldOpenDrawer } from "./config";

describe("normalizeHardwareConfig", () => {
  it.each([
    ["paper width text 58", { paper_width: "58" }, { paper_width: 58 }],
    ["paper width 57", { paper_width: 57 }, { paper_width: 80 }],
    ["paper width text", { paper_width: "abc" }, { paper_width: 80 }],
    ["unknown print mode", { print_mode: "qz" }, { print_mode: "browser" }],
    ["silent print mode", { print_mode: "device_server" }, { print_mode: "device_server" }],
    ["unknown card mode", { card_mode: "external" }, { card_mode: "integrated" }],
    ["standalone card mode", { card_mode: "standalone" }, { card_mode: "standalone" }],
    ["truthy flags", { cash_drawer: 1, auto_print: "yes" }, { cash_drawer: true, auto_print: true }],
    ["falsy flags", { cash_drawer: 0, auto_print: "" }, { cash_drawer: false, auto_print: false }],
    ["printer name number", { printer_name: 42 }, { printer_name: "42" }],
    ["long padded label", { card_machine_label: `   ${"x".repeat(70)}` }, { card_machine_label: "x".repeat(60) }],
  ])("%s", (_, partial, expected) => {
    expect(normalizeHardwareConfig(partial)).toEqual({ ...HARDWARE_DEFAULTS, ...expected });
  });

  it("keeps the default for null and missing fields and ignores unknown keys", () => {
    expect(normalizeHardwareConfig({ paper_width: null, print_mode: undefined, extra: "x" })).toEqual(HARDWARE_DEFAULTS);
    expect(normalizeHardwareConfig(null)).toEqual(HARDWARE_DEFAULTS);
    expect(normalizeHardwareConfig("junk")).toEqual(HARDWARE_DEFAULTS);
  });

  it("never hands out or changes the defaults record", () => {
    const config = normalizeHardwareConfig({});
    config.printer_name = "changed";
    expect(HARDWARE_DEFAULTS.printer_name).toBe("");
    expect(Object.isFrozen(HARDWARE_DEFAULTS)).toBe(true);
  });
});

describe("drawer decision", () => {
  const cash = { payments: [{ payment_mode: " Cash ", amount: 5 }] };
  const card = { payments: [{ payment_mode: "card", amount: 5 }] };
  const split = { payments: [{ payment_mode: "card" }, { payment_mode: "CASH" }] };

  it.each([
    ["cash sale, caller leaves it open", true, undefined, cash, true],
    ["split sale with cash", true, undefined, split, true],
    ["card sale", true, undefined, card, false],
    ["no payments", true, undefined, {}, false],
    ["cash sale, caller says no", true, false, cash, false],
    ["card sale, caller says yes", true, true, card, true],
    ["no drawer configured, caller says yes", false, true, cash, false],
    ["no drawer configured, cash sale", false, undefined, cash, false],
  ] as const)("%s", (_, cashDrawer, openDrawer, receipt, expected) => {
    expect(shouldOpenDrawer({ cash_drawer: cashDrawer }, openDrawer, receipt)).toBe(expected);
  });

  it("counts only a payment mode that is cash once trimmed and lower-cased", () => {
    expect(isCashSale({ payments: [{ payment_mode: "cash_on_delivery" }] })).toBe(false);
    expect(isCashSale({ payments: null })).toBe(false);
    expect(isCashSale(null)).toBe(false);
  });
});
