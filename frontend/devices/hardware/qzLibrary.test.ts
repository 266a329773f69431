import { loadQzLibrary } from "./qzLibrary";
import { createFakeQz } from "./testing/fakeQz";

type Global = { qz?: unknown };

afterEach(() => {
  delete (globalThis as Global).qz;
});

describe("loadQzLibrary", () => {
  it("uses the library the page already has without loading the bundled one", async () => {
    const { qz } = createFakeQz();
    (globalThis as Global).qz = qz;
    const load = vi.fn();
    await expect(loadQzLibrary(load)).resolves.toBe(qz);
    expect(load).not.toHaveBeenCalled();
  });

  it("takes the bundled library's default export or the module itself", async () => {
    const { qz } = createFakeQz();
    await expect(loadQzLibrary(async () => ({ default: qz }))).resolves.toBe(qz);
    await expect(loadQzLibrary(async () => qz)).resolves.toBe(qz);
  });

  it.each([
    ["the module fails to load", () => Promise.reject(new Error("chunk")), /could not be loaded/],
    ["the module provides nothing usable", async () => ({ default: {} }), /unavailable/],
  ])("rejects when %s", async (_, load, message) => {
    await expect(loadQzLibrary(load)).rejects.toThrow(message);
  });

  it("the bundled client library has the interface the bridge uses", async () => {
    const lib = await loadQzLibrary();
    expect(typeof lib.websocket.connect).toBe("function");
    expect(typeof lib.printers.find).toBe("function");
    expect(typeof lib.security.setSignaturePromise).toBe("function");
  });
});
