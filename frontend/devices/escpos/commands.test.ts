import { appendCode128, appendQrCode, DRAWER_KICK, EscPosBuilder } from "./index";
import { readEscPos } from "./testing/escposReader";

const ascii = (s: string) => Array.from(s, (c) => c.charCodeAt(0));
const build = (f: (b: EscPosBuilder) => unknown) => {
  const b = new EscPosBuilder();
  f(b);
  return Array.from(b.toUint8Array());
};

describe("EscPosBuilder", () => {
  it("chains raw bytes, text, lines and feeds into one array", () => {
    const source = [1, 2];
    const b = new EscPosBuilder().raw(source).text("é").line("ab").line().newline(2).newline(0);
    source[0] = 99; // appended bytes are copies
    expect(b.parts.length).toBeGreaterThan(1);
    expect(Array.from(b.toUint8Array())).toEqual([1, 2, 130, 97, 98, 10, 10, 10, 10]);
  });

  it("keeps the command constants unchangeable", () => {
    expect(Object.isFrozen(DRAWER_KICK)).toBe(true);
    expect(Array.from(DRAWER_KICK)).toEqual([27, 112, 0, 25, 250]);
  });
});

describe("appendCode128", () => {
  it("sets up the barcode and sends code set B with the value", () => {
    expect(build((b) => appendCode128(b, "INV-7"))).toEqual([
      27, 97, 1, 29, 104, 80, 29, 119, 2, 29, 72, 2, 29, 102, 0,
      29, 107, 73, 7, ...ascii("{BINV-7"), 10,
    ]);
  });

  it.each([
    ["A{B}C", "{BA{{B}C"],
    ["{{", "{B{{{{"],
  ])("escapes a literal brace in %j so it cannot switch code sets", (value, sent) => {
    const out = readEscPos(build((b) => appendCode128(b, value)));
    const barcode = out.events.find((e) => e.kind === "barcode");
    expect(barcode).toMatchObject({ raw: sent, data: value, system: 73 });
  });

  it.each([
    ["fits the one-byte length exactly", "9".repeat(253), true],
    ["one byte too long", "9".repeat(254), false],
    ["too long once braces are escaped", "{".repeat(127), false],
    ["empty", "", false],
  ])("%s", (_name, value, printed) => {
    const bytes = build((b) => appendCode128(b, value));
    expect(bytes.length > 0).toBe(printed);
    if (printed) expect(readEscPos(bytes).events.find((e) => e.kind === "barcode")).toMatchObject({ data: value });
  });
});

describe("appendQrCode", () => {
  it("selects model 2, module size, level M, stores and prints", () => {
    expect(build((b) => appendQrCode(b, "https://x.example/pay/1"))).toEqual([
      27, 97, 1,
      29, 40, 107, 4, 0, 49, 65, 50, 0,
      29, 40, 107, 3, 0, 49, 67, 5,
      29, 40, 107, 3, 0, 49, 69, 49,
      29, 40, 107, 26, 0, 49, 80, 48, ...ascii("https://x.example/pay/1"),
      29, 40, 107, 3, 0, 49, 81, 48,
      10,
    ]);
  });

  it.each([
    ["short", "a".repeat(10), 10],
    ["252 bytes: low byte only", "a".repeat(252), 252],
    ["253 bytes: the length spills into the high byte", "a".repeat(253), 253],
    ["1000 bytes", "a".repeat(1000), 1000],
    ["substituted text counts its bytes", "₹".repeat(100), 300],
  ])("stores %s", (_name, text, size) => {
    const bytes = build((b) => appendQrCode(b, text, 8));
    const store = bytes.findIndex((_, i) => bytes[i] === 29 && bytes[i + 5] === 49 && bytes[i + 6] === 80);
    expect(bytes[store + 3] + bytes[store + 4] * 256).toBe(size + 3);
    const qr = readEscPos(bytes).events.find((e) => e.kind === "qr");
    expect(qr).toMatchObject({ data: text.replace(/₹/g, "Rs."), moduleSize: 8, model: 2, errorLevel: "M" });
  });
});
