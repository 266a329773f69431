import { bytesToBase64, encodeCp437, printableText } from "./index";

const bytes = (s: unknown) => Array.from(encodeCp437(s));
const ascii = (s: string) => Array.from(s, (c) => c.charCodeAt(0));

describe("encodeCp437", () => {
  it.each([
    ["Café – 5€", [...ascii("Caf"), 130, ...ascii(" - 5EUR")]],
    ["Straße", [...ascii("Stra"), 225, 101]],
    ["₹1,234", ascii("Rs.1,234")],
    ["‘a’ “b” x—y…", ascii(`'a' "b" x-y...`)],
    ["a\u00A0b\tc", ascii("a b c")],
    ["中", [63]],
    ["😀!", [63, 33]], // one character outside the basic plane gives one "?"
    ["ÇüÄ£¥ñ░█αß±■", [128, 129, 142, 156, 157, 164, 176, 219, 224, 225, 241, 254]],
    ["line\nnext", [...ascii("line"), 10, ...ascii("next")]],
  ])("%j", (input, expected) => {
    expect(bytes(input)).toEqual(expected);
  });

  it("gives no bytes for a missing value and the digits of a number", () => {
    expect(bytes(undefined)).toEqual([]);
    expect(bytes(null)).toEqual([]);
    expect(bytes(12.5)).toEqual(ascii("12.5"));
  });

  it("never lets a control character through as a command byte", () => {
    let all = "";
    for (let c = 0; c < 32; c++) all += String.fromCharCode(c);
    all += "\u007f\u0080\u009b";
    const out = encodeCp437(all);
    expect(out.length).toBe(all.length);
    // only the line feed survives; carriage return, vertical tab, form feed and tab are blanks
    for (const [i, b] of Array.from(out).entries()) {
      const expected = i === 10 ? 10 : i === 9 || i === 11 || i === 12 || i === 13 ? 32 : 63;
      expect([i, b]).toEqual([i, expected]);
    }
  });

  it("measures text as it will be printed", () => {
    for (const s of ["₹99 – Café 😀", "\u001b@\u001dV", "a…b€"]) {
      const shown = printableText(s);
      expect(shown.length).toBe(encodeCp437(s).length);
      expect(Array.from(encodeCp437(shown))).toEqual(Array.from(encodeCp437(s)));
    }
    expect(printableText("₹5 “x” \u001b")).toBe('Rs.5 "x" ?');
  });
});

describe("bytesToBase64", () => {
  it.each([
    [[], ""],
    [[77], "TQ=="],
    [[77, 97], "TWE="],
    [[77, 97, 110], "TWFu"],
    [[27, 112, 0, 25, 250], "G3AAGfo="],
    [[0, 255, 254, 128], "AP/+gA=="],
  ])("%j", (input, expected) => {
    expect(bytesToBase64(Uint8Array.from(input))).toBe(expected);
  });

  it("converts streams far longer than one slice", () => {
    const big = new Uint8Array(200_000).map((_, i) => (i * 7 + (i >> 8)) & 0xff);
    const decoded = atob(bytesToBase64(big));
    expect(decoded.length).toBe(big.length);
    let mismatches = 0;
    for (let i = 0; i < big.length; i++) if (decoded.charCodeAt(i) !== big[i]) mismatches++;
    expect(mismatches).toBe(0);
  });
});
