import { createQzTrayBridge, NO_PRINTER } from "./qzTrayBridge";
import { createFakeQz, type FakeQz } from "./testing/fakeQz";

function bridgeFor(fake: FakeQz, extra: Parameters<typeof createQzTrayBridge>[0] = {}) {
  const load = vi.fn(async () => fake.qz);
  return { bridge: createQzTrayBridge({ load, ...extra }), load };
}

function settle<T>(handler: (resolve: (v: T) => void, reject: (e: unknown) => void) => void): Promise<T> {
  return new Promise<T>((resolve, reject) => handler(resolve, reject));
}

describe("QZ Tray bridge", () => {
  it("prints raw base64 to the named printer, connecting first", async () => {
    const fake = createFakeQz();
    const { bridge } = bridgeFor(fake);
    await bridge.printRaw("Back", "G0A=");
    expect(fake.connects).toEqual([{ retries: 1, delay: 1 }]);
    expect(fake.printed).toEqual([
      {
        config: { printer: "Back", encoding: "UTF-8" },
        data: [{ type: "raw", format: "command", flavor: "base64", data: "G0A=" }],
      },
    ]);
  });

  it("uses the agent's default printer, and fails when there is none", async () => {
    const fake = createFakeQz();
    const { bridge } = bridgeFor(fake);
    await bridge.openCashDrawer("", "G3A=");
    expect(fake.printed[0].config).toEqual({ printer: "Front", encoding: "UTF-8" });

    fake.state.defaultPrinter = null;
    await expect(bridge.printRaw(null, "G3A=")).rejects.toThrow(NO_PRINTER);
  });

  it.each([
    ["a list", ["A", "B"], ["A", "B"]],
    ["a single answer", "A", ["A"]],
    ["an empty answer", null, []],
  ])("lists printers from %s", async (_, printers, expected) => {
    const fake = createFakeQz({ printers });
    expect(await bridgeFor(fake).bridge.listPrinters()).toEqual(expected);
  });

  it("gives empty answers when the agent is not running", async () => {
    const fake = createFakeQz({ running: false });
    const { bridge } = bridgeFor(fake);
    expect(await bridge.isAvailable()).toBe(false);
    expect(await bridge.listPrinters()).toEqual([]);
    expect(await bridge.getDefaultPrinter()).toBeNull();
    await expect(bridge.printRaw("Front", "AA==")).rejects.toThrow(/Unable to establish/);
  });

  it("caches availability for 15 seconds and forgets it on invalidate", async () => {
    let now = 1_000;
    const fake = createFakeQz({ running: false });
    const { bridge } = bridgeFor(fake, { now: () => now });
    expect(await bridge.isAvailable()).toBe(false);
    expect(fake.connects).toEqual([{ retries: 0, delay: 0 }]);

    fake.state.running = true;
    now += 14_999;
    expect(await bridge.isAvailable()).toBe(false);
    now += 1;
    expect(await bridge.isAvailable()).toBe(true);
    expect(fake.connects).toHaveLength(2);

    fake.state.active = false;
    fake.state.running = false;
    expect(await bridge.isAvailable()).toBe(true);
    bridge.invalidate();
    expect(await bridge.isAvailable()).toBe(false);
  });

  it("shares one connection attempt between calls that arrive while it runs", async () => {
    const fake = createFakeQz({ connectDelay: 20 });
    const { bridge } = bridgeFor(fake);
    await Promise.all([bridge.printRaw("A", "AA=="), bridge.printRaw("B", "AA=="), bridge.listPrinters()]);
    expect(fake.connects).toHaveLength(1);
    expect(fake.printed).toHaveLength(2);
  });

  it("loads the library once, and again after a failed load", async () => {
    const fake = createFakeQz();
    const load = vi
      .fn<() => Promise<typeof fake.qz>>()
      .mockRejectedValueOnce(new Error("script failed"))
      .mockResolvedValue(fake.qz);
    const bridge = createQzTrayBridge({ load });
    expect(await bridge.isAvailable()).toBe(false);
    bridge.invalidate();
    expect(await bridge.isAvailable()).toBe(true);
    await bridge.printRaw("A", "AA==");
    expect(load).toHaveBeenCalledTimes(2);
  });

  describe("security", () => {
    it("sets nothing up without a certificate address", async () => {
      const fake = createFakeQz();
      const { bridge } = bridgeFor(fake);
      bridge.configureSecurity({ certUrl: "", signUrl: "https://sign.example" });
      await bridge.isAvailable();
      expect(fake.certificate).toBeUndefined();
      expect(fake.signer).toBeUndefined();
    });

    it("answers certificate and signing requests from the configured addresses, once", async () => {
      const fake = createFakeQz();
      const fetch = vi.fn(async (url: RequestInfo | URL, init?: RequestInit) =>
        String(url).endsWith("/cert")
          ? new Response("CERT")
          : init?.body === "bad"
            ? new Response("", { status: 403 })
            : new Response(`SIG(${String(init?.body)})`),
      );
      const { bridge } = bridgeFor(fake, { fetch: fetch as typeof globalThis.fetch });
      bridge.configureSecurity({ certUrl: "https://keys.example/cert", signUrl: "https://keys.example/sign" });
      bridge.configureSecurity({ certUrl: "https://other.example/cert" });
      await bridge.isAvailable();

      await expect(settle(fake.certificate!)).resolves.toBe("CERT");
      expect(fetch).toHaveBeenLastCalledWith("https://keys.example/cert", { cache: "no-store" });
      expect(fake.algorithm).toBe("SHA512");
      await expect(settle(fake.signer!("abc"))).resolves.toBe("SIG(abc)");
      expect(fetch).toHaveBeenLastCalledWith("https://keys.example/sign", {
        method: "POST",
        headers: { "Content-Type": "text/plain" },
        body: "abc",
      });
      await expect(settle(fake.signer!("bad"))).rejects.toThrow("sign 403");
    });

    it("fails the certificate request on an error answer", async () => {
      const fake = createFakeQz();
      const fetch = vi.fn(async () => new Response("", { status: 404 }));
      const { bridge } = bridgeFor(fake, { fetch: fetch as typeof globalThis.fetch });
      await bridge.isAvailable();
      bridge.configureSecurity({ certUrl: "https://keys.example/cert" });
      await Promise.resolve();
      await expect(settle(fake.certificate!)).rejects.toThrow("cert 404");
      expect(fake.signer).toBeUndefined();
    });
  });
});
