import { createNativeBridge } from "./nativeBridge";

type ShellWindow = { __SHELL__?: unknown };

/** A fake command bridge: answers per command, records every call. */
function installShell(answers: Record<string, (args: unknown) => unknown>) {
  const calls: Array<[string, unknown]> = [];
  (window as ShellWindow).__SHELL__ = {
    core: {
      invoke: (command: string, args: unknown) => {
        calls.push([command, args]);
        const answer = answers[command];
        return answer ? Promise.resolve().then(() => answer(args)) : Promise.reject(`command ${command} not found`);
      },
    },
  };
  return calls;
}

afterEach(() => {
  delete (window as ShellWindow).__SHELL__;
});

describe("native bridge", () => {
  it("sends the shell's commands with a null printer for the default", async () => {
    const calls = installShell({ print_receipt: () => null, open_cash_drawer: () => null });
    const bridge = createNativeBridge();
    expect(await bridge.isAvailable()).toBe(true);
    await bridge.printRaw("", "AAE=");
    await bridge.printRaw("Front Desk", "AAE=");
    await bridge.openCashDrawer(null, "G3A=");
    expect(calls).toEqual([
      ["print_receipt", { printer: null, dataBase64: "AAE=" }],
      ["print_receipt", { printer: "Front Desk", dataBase64: "AAE=" }],
      ["open_cash_drawer", { printer: null, dataBase64: "G3A=" }],
    ]);
  });

  it("fails a print with the shell's plain error text", async () => {
    installShell({ print_receipt: () => Promise.reject("printer Back not found") });
    await expect(createNativeBridge().printRaw("Back", "AA==")).rejects.toThrow("printer Back not found");
  });

  it.each([
    ["a list", () => ["A", "B"], ["A", "B"]],
    ["not a list", () => "A", []],
    ["a failure", () => Promise.reject("cups down"), []],
  ])("lists printers from %s", async (_, answer, expected) => {
    installShell({ list_printers: answer });
    expect(await createNativeBridge().listPrinters()).toEqual(expected);
  });

  it.each([
    ["a name", () => "Front", "Front"],
    ["null", () => null, null],
    ["an empty name", () => "", null],
    ["a failure", () => Promise.reject("cups down"), null],
  ])("gives the default printer from %s", async (_, answer, expected) => {
    installShell({ default_printer: answer });
    expect(await createNativeBridge().getDefaultPrinter()).toBe(expected);
  });

  it("is unavailable without the command bridge and says so on use", async () => {
    const bridge = createNativeBridge();
    expect(await bridge.isAvailable()).toBe(false);
    expect(await bridge.listPrinters()).toEqual([]);
    await expect(bridge.printRaw("", "AA==")).rejects.toThrow("Native print bridge unavailable");
    await expect(bridge.openCashDrawer("", "AA==")).rejects.toThrow("Native cash-drawer bridge unavailable");
  });
});
