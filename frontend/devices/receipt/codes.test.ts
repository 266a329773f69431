import goldenPayLink from "./fixtures/qr-pay-link.txt?raw";
import { code128Modules, code128Symbols } from "./code128";
import { qrModules } from "./qr";

describe("CODE128", () => {
  it("encodes code set B with the weighted check symbol", () => {
    // 104 + 41·1 + 46·2 + 54·3 + 13·4 + 16·5 + 16·6 + 16·7 + 17·8 = 875; 875 mod 103 = 51
    expect(code128Symbols("INV-0001")).toEqual([104, 41, 46, 54, 13, 16, 16, 16, 17, 51, 106]);
    const modules = code128Modules("INV-0001")!;
    expect(modules).toHaveLength(10 * 11 + 13);
    expect(modules.slice(0, 11).map(Number).join("")).toBe("11010010000");
    expect(modules.slice(-13).map(Number).join("")).toBe("1100011101011");
  });

  it.each([[""], ["Café"], ["tab\there"]])("draws nothing for %j", (value) => {
    expect(code128Modules(value)).toBeNull();
  });
});

describe("QR code", () => {
  // Checked against an independent decoder when it was made.
  const golden = goldenPayLink.trim();

  it("matches the decoded reference for a payment link", () => {
    const modules = qrModules("https://kelvora.example/pay/p1")!;
    expect(modules.map((row) => row.map((d) => (d ? "#" : ".")).join("")).join("\n")).toBe(golden);
  });

  it.each([
    [1, 21],
    [106, 41],
    [107, 45],
    [210, 57],
  ])("sizes %i bytes to the smallest version that holds them", (length, side) => {
    expect(qrModules("x".repeat(length))).toHaveLength(side);
  });

  it("gives null for a text longer than the largest version", () => {
    expect(qrModules("x".repeat(214))).toBeNull();
  });
});
