import { loadQzLibrary } from "./qzLibrary";
import { createFakeQz } from "./testing/fakeQz";

type Global = { qz?: unknown };

afterEach(() => {
  delete (globalThis as Global).qz;
  document.head.innerHTML = "";
});

describe("loadQzLibrary", () => {
  it("uses the library the page already has without loading a script", async () => {
    const { qz } = createFakeQz();
    (globalThis as Global).qz = qz;
    await expect(loadQzLibrary("/vendor/agent.js")).resolves.toBe(qz);
    expect(document.head.querySelector("script")).toBeNull();
  });

  it("loads the script and takes the library it provides", async () => {
    const { qz } = createFakeQz();
    const loading = loadQzLibrary("/vendor/agent.js");
    const script = document.head.querySelector("script")!;
    expect(script.getAttribute("src")).toBe("/vendor/agent.js");
    (globalThis as Global).qz = qz;
    script.dispatchEvent(new Event("load"));
    await expect(loading).resolves.toBe(qz);
  });

  it.each([
    ["the script fails", "error", /could not be loaded/],
    ["the script provides nothing", "load", /unavailable/],
  ])("rejects and removes the script when %s", async (_, event, message) => {
    const loading = loadQzLibrary("/vendor/agent.js");
    const script = document.head.querySelector("script")!;
    script.dispatchEvent(new Event(event));
    await expect(loading).rejects.toThrow(message);
    expect(script.isConnected).toBe(false);
  });
});
