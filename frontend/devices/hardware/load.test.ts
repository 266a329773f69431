import { createFakeBackend } from "./testing/fakeBackend";

const backend = vi.hoisted(() => ({ current: null as null | ReturnType<typeof createFakeBackend> }));
vi.mock("../../foundation/data", async () => {
  const { createFakeBackend } = await import("./testing/fakeBackend");
  backend.current = createFakeBackend();
  return { supabase: backend.current.client };
});

import { HARDWARE_DEFAULTS } from "./config";
import { invalidateHardwareConfig, loadHardwareConfig, saveBusinessHardware } from "./load";

const fake = () => backend.current!;
const B = "biz-1";
const TERMINAL_KEY = `kelvora_pos_terminal::${B}`;
const COPY_KEY = `kelvora_hw_config::${B}`;

function answerBusiness(hardware: unknown) {
  (fake().answers.businesses ??= []).push({ data: { settings: { hardware, theme: "dark" } }, error: null });
}
function answerTerminal(row: unknown) {
  (fake().answers.pos_terminals ??= []).push({ data: row, error: null });
}
const tableCalls = (table: string) => fake().calls.filter((c) => c.table === table);

beforeEach(() => {
  fake().reset();
  invalidateHardwareConfig();
});

describe("loadHardwareConfig", () => {
  it("answers the defaults without a business and asks nothing", async () => {
    expect(await loadHardwareConfig(null)).toEqual({
      config: HARDWARE_DEFAULTS,
      register: null,
      terminalId: null,
      stale: false,
      error: null,
    });
    expect(fake().calls).toEqual([]);
  });

  it("lays the register's override over the business defaults and keeps a copy", async () => {
    localStorage.setItem(TERMINAL_KEY, "t-7");
    answerBusiness({ print_mode: "device_server", printer_name: "Front", paper_width: 80, cash_drawer: true, card_mode: "standalone" });
    answerTerminal({ name: "Till 2", device_config: { print_mode: "browser", paper_width: "58", printer_name: null } });

    const result = await loadHardwareConfig(B);

    expect(result).toEqual({
      config: { ...HARDWARE_DEFAULTS, print_mode: "browser", printer_name: "Front", paper_width: 58, cash_drawer: true, card_mode: "standalone" },
      register: "Till 2",
      terminalId: "t-7",
      stale: false,
      error: null,
    });
    expect(tableCalls("pos_terminals")[0].ops).toEqual([
      ["select", ["name, device_config"]],
      ["eq", ["id", "t-7"]],
      ["eq", ["business_id", B]],
      ["maybeSingle", []],
    ]);
    expect(JSON.parse(localStorage.getItem(COPY_KEY)!)).toEqual({ config: result.config, register: "Till 2", terminalId: "t-7" });
  });

  it("skips the register read when this device has no register", async () => {
    answerBusiness({ auto_print: true });
    const result = await loadHardwareConfig(B);
    expect(result.config.auto_print).toBe(true);
    expect(result.terminalId).toBeNull();
    expect(tableCalls("pos_terminals")).toEqual([]);
  });

  const savedCopy = JSON.stringify({ config: { print_mode: "device_server", paper_width: 58 }, register: "Till 1", terminalId: "t-1" });
  it.each([
    {
      name: "network failure, last-known copy",
      copy: savedCopy,
      answer: new Error("Failed to fetch"),
      expected: {
        config: { ...HARDWARE_DEFAULTS, print_mode: "device_server", paper_width: 58 },
        register: "Till 1",
        terminalId: "t-1",
        error: "Failed to fetch",
      },
    },
    {
      name: "back-end error, no copy",
      copy: null,
      answer: { error: { message: "permission denied" } },
      expected: { config: HARDWARE_DEFAULTS, register: null, terminalId: "t-9", error: "permission denied" },
    },
    {
      name: "error without a message, unreadable copy",
      copy: "{not json",
      answer: { error: {} },
      expected: { config: HARDWARE_DEFAULTS, register: null, terminalId: "t-9", error: "Could not load hardware settings." },
    },
    {
      name: "copy without a config",
      copy: JSON.stringify({ register: "Till 1" }),
      answer: new Error("offline"),
      expected: { config: HARDWARE_DEFAULTS, register: null, terminalId: "t-9", error: "offline" },
    },
  ])("falls back on $name", async ({ copy, answer, expected }) => {
    localStorage.setItem(TERMINAL_KEY, "t-9");
    if (copy !== null) localStorage.setItem(COPY_KEY, copy);
    fake().answers.businesses = [answer];

    await expect(loadHardwareConfig(B)).resolves.toEqual({ ...expected, stale: true });
    expect(tableCalls("pos_terminals")).toEqual([]);
  });

  it("prefers the memory copy, however old, when the register read fails", async () => {
    vi.useFakeTimers();
    try {
      localStorage.setItem(TERMINAL_KEY, "t-1");
      answerBusiness({ print_mode: "device_server" });
      answerTerminal({ name: "Till 1", device_config: {} });
      const first = await loadHardwareConfig(B);
      localStorage.setItem(COPY_KEY, JSON.stringify({ config: { paper_width: 58 } }));

      vi.advanceTimersByTime(10 * 60_000);
      answerBusiness({ print_mode: "browser" });
      fake().answers.pos_terminals = [{ error: { message: "" } }];
      const second = await loadHardwareConfig(B);

      expect(second).toEqual({ ...first, stale: true, error: "Could not load register hardware override." });
    } finally {
      vi.useRealTimers();
    }
  });

  it("answers from memory for 30 seconds unless forced", async () => {
    vi.useFakeTimers();
    try {
      answerBusiness({ paper_width: 58 });
      const first = await loadHardwareConfig(B);
      vi.advanceTimersByTime(29_999);
      expect(await loadHardwareConfig(B)).toBe(first);
      expect(tableCalls("businesses")).toHaveLength(1);

      answerBusiness({ paper_width: 80 });
      expect((await loadHardwareConfig(B, { force: true })).config.paper_width).toBe(80);
      expect(tableCalls("businesses")).toHaveLength(2);

      vi.advanceTimersByTime(30_000);
      answerBusiness({ paper_width: 58 });
      expect((await loadHardwareConfig(B)).config.paper_width).toBe(58);

      invalidateHardwareConfig(B);
      answerBusiness({ auto_print: true });
      expect((await loadHardwareConfig(B)).config.auto_print).toBe(true);
      expect(tableCalls("businesses")).toHaveLength(4);
    } finally {
      vi.useRealTimers();
    }
  });

  it("never throws, even when storage refuses every call", async () => {
    const get = vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("blocked");
    });
    const set = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("full");
    });
    try {
      answerBusiness({ print_mode: "device_server" });
      expect((await loadHardwareConfig(B)).config.print_mode).toBe("device_server");
      fake().answers.businesses = [new Error("down")];
      const failed = await loadHardwareConfig("biz-2");
      expect(failed).toMatchObject({ config: HARDWARE_DEFAULTS, stale: true, terminalId: null, error: "down" });
    } finally {
      get.mockRestore();
      set.mockRestore();
    }
  });
});

describe("saveBusinessHardware", () => {
  it("sends only the given fields, coerced, for a server-side merge and drops the cache", async () => {
    answerBusiness({ paper_width: 80 });
    await loadHardwareConfig(B);
    fake().answers["rpc:save_business_hardware"] = [{ data: { paper_width: 58, printer_name: "Front", cash_drawer: true } }];

    const saved = await saveBusinessHardware(B, { paper_width: "58" as unknown as 58, printer_name: "Front", extra: 1 });

    expect(fake().rpcs).toEqual([["save_business_hardware", { p_business_id: B, p_hardware: { paper_width: 58, printer_name: "Front" } }]]);
    expect(saved).toEqual({ ...HARDWARE_DEFAULTS, paper_width: 58, printer_name: "Front", cash_drawer: true });
    answerBusiness({ paper_width: 58 });
    expect((await loadHardwareConfig(B)).config.paper_width).toBe(58);
  });

  it("throws the back end's error and refuses a missing business", async () => {
    const denied = new Error("only owners and managers may change hardware settings");
    fake().answers["rpc:save_business_hardware"] = [{ error: denied }];
    await expect(saveBusinessHardware(B, { auto_print: true })).rejects.toBe(denied);
    await expect(saveBusinessHardware("", {})).rejects.toThrow("saveBusinessHardware: businessId required");
  });
});
