import hex58 from "./fixtures/receipt-58.hex?raw";
import hex80 from "./fixtures/receipt-80.hex?raw";
import hexTestPage from "./fixtures/test-page-80.hex?raw";
import {
  buildPrinterTestPage,
  buildReceiptEscPos,
  FIELD_SWITCHES,
  type FieldVisibility,
  type ReceiptData,
  type ReceiptEncodeOptions,
} from "./index";
import { eventKinds, readEscPos, type PrintOut } from "./testing/escposReader";
import {
  GOLDEN_58,
  GOLDEN_80,
  GOLDEN_RECEIPT,
  TEST_PAGE,
  TEST_PAGE_TIME,
  fromHexLines,
  toHexLines,
} from "./testing/goldenCases";

const read = (receipt: ReceiptData, options?: ReceiptEncodeOptions) => readEscPos(buildReceiptEscPos(receipt, options));
const lines = (receipt: ReceiptData, options?: ReceiptEncodeOptions) => read(receipt, options).lines;
const unknownCommands = (out: PrintOut) => out.events.filter((e) => e.kind === "unknown");

/** `expected` appear in `actual` in this order (other entries may sit between them). */
function expectInOrder(actual: string[], expected: string[]) {
  let at = 0;
  for (const want of expected) {
    const found = actual.indexOf(want, at);
    expect(found, `"${want}" after position ${at} in\n${actual.join("\n")}`).toBeGreaterThanOrEqual(0);
    at = found + 1;
  }
}

const SALE: ReceiptData = {
  id: "abc",
  invoice_number: "INV-9",
  created_at: "2025-03-05T14:07:00",
  status: "Paid",
  business: { name: "Shop", address: "1 Road", phone: "123", email: "a@b.c", tax_id: "T1" },
  staff: { full_name: "Sam" },
  customer: { name: "Cy", phone: "555" },
  items: [
    { name: "Tea", quantity: 1, unit_price: 5, total_amount: 5, sku: "T-1" },
    { name: "Bun", quantity: 2, unit_price: 2.5, total_amount: 5 },
  ],
  subtotal: 10,
  discount_amount: 0,
  tax_amount: 0.5,
  total_amount: 10.5,
  payments: [{ payment_mode: "card", amount: 10.5 }],
  notes: "Thanks",
};

describe("golden byte streams", () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ["58 mm receipt", () => buildReceiptEscPos(GOLDEN_RECEIPT, GOLDEN_58), hex58],
    ["80 mm receipt", () => buildReceiptEscPos(GOLDEN_RECEIPT, GOLDEN_80), hex80],
    ["80 mm test page", () => buildPrinterTestPage(TEST_PAGE), hexTestPage],
  ])("%s matches its fixture", (_name, build, fixture) => {
    vi.useFakeTimers();
    vi.setSystemTime(TEST_PAGE_TIME);
    const bytes = build();
    expect(toHexLines(bytes)).toBe(fixture);
    expect(unknownCommands(readEscPos(fromHexLines(fixture)))).toEqual([]);
  });

  it("reads back the 58 mm receipt line by line", () => {
    const out = readEscPos(fromHexLines(hex58));
    expect(out.lines).toEqual([
      "Corner Café",
      "12 Station Road, Old Market",
      "Square, Springfield 40211",
      "Tel: +91 98765 43210",
      "hello@corner.example",
      "Tax ID: 29ABCDE1234F1Z5",
      "-".repeat(32),
      "Inv: INV-000123   05/03/25 14:07",
      "Staff: Asha Rao",
      "Reg: Front 1",
      "Cust: Ravi Kumar",
      "Ph: 98450 12345",
      "-".repeat(32),
      "Item              Qty      Total",
      "Masala Chai          2  Rs.80.00",
      "  (TEA-01) @Rs.40.00",
      "Extra Large          1 Rs.150.50",
      "Blueberry Muffin",
      "With Crumble Topping",
      "  (BAK-17)",
      "Gift wrap            3  Rs.30.00",
      "  @Rs.10.00",
      "-".repeat(32),
      "             Subtotal: Rs.260.50",
      "             Discount: -Rs.20.00",
      "                   Tax: Rs.12.03",
      "                TOTAL: Rs.252.53",
      "-".repeat(32),
      "Payment",
      "Cash                   Rs.200.00",
      "UPI                     Rs.52.53",
      "-".repeat(32),
      "", // after the barcode
      "", // after the QR code
      "Scan to Pay",
      "Thank you for visiting!",
      "Goods once sold are exchanged",
      "within 7 days with the bill.",
      "",
      "Note: Table 4 - no sugar in the",
      "chai",
      "",
      "Powered by Kelvora",
      "",
      "",
      "",
    ]);
    const styled = out.events.flatMap((e) => (e.kind === "line" && (e.bold || e.double) ? [[e.text, e.bold, e.double]] : []));
    expect(styled).toEqual([
      ["Corner Café", true, true],
      ["Item              Qty      Total", true, false],
      ["                TOTAL: Rs.252.53", true, false],
      ["Payment", true, false],
    ]);
    const commands = out.events.filter((e) => e.kind !== "line");
    expect(commands).toEqual([
      { kind: "init" },
      { kind: "codepage", page: 0 },
      expect.objectContaining({ kind: "barcode", system: 73, data: "INV-000123", height: 80, moduleWidth: 2, hri: 2 }),
      expect.objectContaining({ kind: "qr", data: "https://shop.example/pay/7d9f7a0e-3c1b-4f7e-9a51-2b8c1d0e4f11", moduleSize: 5 }),
      { kind: "cut", partial: false, feed: 16 },
      { kind: "drawer", pin: 2, onMs: 50, offMs: 500 },
    ]);
    expect(out.pending).toBe("");
  });

  it("reads back the 80 mm receipt's lines, totals and commands in order", () => {
    const out = readEscPos(fromHexLines(hex80));
    expect(out.lines.every((l) => l.length <= 48)).toBe(true);
    expectInOrder(out.lines, [
      "Inv: INV-000123                   05/03/25 14:07",
      "Item                              Qty      Total",
      "Masala Chai                          2     80.00",
      "  (TEA-01) @40.00",
      "Extra Large Blueberry Muffin With    1    150.50",
      "Crumble Topping",
      "                                Discount: -20.00",
      "                                   TOTAL: 252.53",
      "Cash                                      200.00",
      "UPI                                        52.53",
      "Scan to Pay",
      "Note: Table 4 - no sugar in the chai",
      "Powered by Kelvora",
    ]);
    const kinds = eventKinds(out).filter((k) => k !== "line");
    expect(kinds).toEqual(["init", "codepage", "barcode", "qr", "cut"]);
  });

  it("reads back the test page", () => {
    const out = readEscPos(fromHexLines(hexTestPage));
    expectInOrder(out.lines, [
      "Corner Café and Bakery",
      "PRINTER TEST",
      "Printer                              Receipt-USB",
      "Paper                            80 mm / 48 cols",
      "Register                                 Front 1",
      "Agent                            Kelvora Desktop",
      "Time                              05/03/25 14:07",
      "012345678901234567890123456789012345678901234567",
      "Charset: Ä é ü ß £ ¥ EUR",
      "If you can read this, the printer",
      "is connected and the paper width",
      "is set correctly.",
      "Powered by Kelvora",
    ]);
    expect(eventKinds(out).at(-1)).toBe("cut");
  });
});

describe("receipt layout", () => {
  it.each([
    [58, 32],
    [80, 48],
    [0, 48],
    ["80", 48],
    [undefined, 48],
  ])("paper %j gives %i columns", (paperWidth, width) => {
    const out = lines(SALE, { paperWidth: paperWidth as number | undefined });
    expect(out).toContain("-".repeat(width));
    expect(out).not.toContain("-".repeat(width + 1));
    expect(Math.max(...out.map((l) => l.length))).toBe(width);
  });

  it.each<[string, ReceiptData, ReceiptEncodeOptions, string[], string[]]>([
    [
      "quantity column on",
      SALE,
      { paperWidth: 58 },
      ["Item              Qty      Total", "Tea                  1      5.00", "Bun                  2      5.00"],
      [],
    ],
    [
      "quantity column off: totals flush right in the last 12 columns",
      SALE,
      { paperWidth: 58, fieldVisibility: { show_quantity: false } },
      ["Item                       Total", "Tea                         5.00"],
      [],
    ],
    [
      "a 50-character name wraps at 20, the first line carrying quantity and total",
      { items: [{ name: "W".repeat(50), quantity: 1, total_amount: 3 }] },
      { paperWidth: 58 },
      [`${"W".repeat(20)} 1      3.00`, "W".repeat(20), "W".repeat(10)],
      [],
    ],
    [
      "discount 0 prints no discount line",
      { ...SALE, discount_amount: 0 },
      { paperWidth: 58 },
      ["                 Subtotal: 10.00", "                       Tax: 0.50"],
      ["Discount"],
    ],
    [
      "discount that is not a number prints no discount line",
      { ...SALE, discount_amount: "n/a" },
      {},
      [],
      ["Discount"],
    ],
    [
      "unit price only for quantities above 1",
      {
        items: [
          { name: "A", quantity: 1, unit_price: 7, total_amount: 7 },
          { name: "B", quantity: 1.5, unit_price: 2, total_amount: 3 },
        ],
      },
      { paperWidth: 58 },
      ["B                    1.5    3.00", "  @2.00"],
      ["  @7.00"],
    ],
    [
      "invoice number without the date",
      SALE,
      { paperWidth: 58, fieldVisibility: { show_date: false } },
      ["Inv: INV-9".padEnd(32)],
      ["05/03/25 14:07"],
    ],
    [
      "date alone when the invoice number is hidden",
      SALE,
      { paperWidth: 58, fieldVisibility: { show_invoice_number: false } },
      ["-".repeat(32), "05/03/25 14:07", "Staff: Sam"],
      [],
    ],
    [
      "an invoice number too long to share the line keeps every character",
      { ...SALE, invoice_number: "OFFLINE-1734339539000123" },
      { paperWidth: 58 },
      ["Inv: OFFLINE-1734339539000123", "                  05/03/25 14:07"],
      [],
    ],
    [
      "wide amounts keep the quantity and narrow the name",
      { items: [{ name: "Basmati Rice Premium 5kg", quantity: 2, total_amount: 1234 }] },
      { paperWidth: 58, formatMoney: (n) => `₹${n.toLocaleString("en-IN", { minimumFractionDigits: 2 })}` },
      ["Basmati Rice       2 Rs.1,234.00", "Premium 5kg"],
      [],
    ],
    [
      "amounts too wide to share a line go under the name",
      { items: [{ name: "Gold coin 24 carat", quantity: 12, total_amount: 1234567 }] },
      { paperWidth: 58, formatMoney: (n) => `₹${n.toLocaleString("en-IN", { minimumFractionDigits: 2 })}` },
      ["Gold coin 24 carat", "              12 Rs.12,34,567.00"],
      [],
    ],
    [
      "missing fields fall back to their defaults",
      { items: [{}], payments: [{}] },
      { paperWidth: 58 },
      ["Item                 0      0.00", "                  Subtotal: 0.00", "Payment                     0.00"],
      ["Inv:", "Staff:", "Reg:", "Cust:", "Tel:"],
    ],
    [
      "the description stands in for an empty name",
      { items: [{ name: "  ", description: "Gift wrap", quantity: 1, total_amount: 1 }] },
      { paperWidth: 58 },
      ["Gift wrap            1      1.00"],
      [],
    ],
  ])("%s", (_name, receipt, options, present, absent) => {
    const out = lines(receipt, options);
    expectInOrder(out, present);
    for (const text of absent) expect(out.filter((l) => l.includes(text))).toEqual([]);
    expect(out.every((l) => l.length <= (options.paperWidth === 58 ? 32 : 48))).toBe(true);
  });

  it("shows every field with data for an empty, null or textual switch map", () => {
    const every: FieldVisibility[] = [
      {},
      Object.fromEntries(FIELD_SWITCHES.map((f) => [f, null])),
      Object.fromEntries(FIELD_SWITCHES.map((f) => [f, "false"])),
    ];
    for (const fieldVisibility of every) {
      const out = read(SALE, { paperWidth: 58, fieldVisibility, register: "R2" });
      expectInOrder(out.lines, [
        "Shop",
        "1 Road",
        "Tel: 123",
        "a@b.c",
        "Tax ID: T1",
        "Inv: INV-9        05/03/25 14:07",
        "Staff: Sam",
        "Reg: R2",
        "Cust: Cy",
        "Ph: 555",
        "  (T-1)",
        "  @2.50",
        "                 Subtotal: 10.00",
        "                       Tax: 0.50",
        "                    TOTAL: 10.50",
        "Payment",
        "Card                       10.50",
        "Note: Thanks",
      ]);
      expect(eventKinds(out)).toContain("barcode");
    }
  });

  it("leaves out everything a switch covers when every switch is off", () => {
    const fieldVisibility = Object.fromEntries(FIELD_SWITCHES.map((f) => [f, false]));
    const out = read({ ...SALE, discount_amount: 1 }, { paperWidth: 58, fieldVisibility, register: "R2" });
    expect(out.lines).toEqual([
      "-".repeat(32),
      "-".repeat(32),
      "Item                       Total",
      "Tea                         5.00",
      "Bun                         5.00",
      "-".repeat(32),
      "-".repeat(32),
      "",
      "Powered by Kelvora",
      "",
      "",
      "",
    ]);
    expect(eventKinds(out).filter((k) => k !== "line")).toEqual(["init", "codepage", "cut"]);
  });

  it.each([
    ["cut by default", {}, ["cut"]],
    ["no cut", { cut: false }, []],
    ["drawer after the cut", { openDrawer: true }, ["cut", "drawer"]],
    ["drawer without a cut", { cut: false, openDrawer: true }, ["drawer"]],
  ])("%s", (_name, options, tail) => {
    const bytes = buildReceiptEscPos(SALE, options);
    const out = readEscPos(bytes);
    const kinds = eventKinds(out);
    const lastLine = kinds.lastIndexOf("line");
    expect(kinds.slice(lastLine + 1)).toEqual(tail);
    if (tail.at(-1) === "drawer") expect(Array.from(bytes.slice(-5))).toEqual([27, 112, 0, 25, 250]);
  });

  it.each([
    ["auto, paid", "auto", "Paid", "https://s.example/invoices/abc", "Scan to View Receipt"],
    ["auto, unpaid", "auto", "Unpaid", "https://s.example/pay/abc", "Scan to Pay"],
    ["auto, status not exactly Paid", "auto", "paid", "https://s.example/pay/abc", "Scan to Pay"],
    ["payment", "payment", "Unpaid", "https://s.example/pay/abc", "Scan to Pay"],
    ["any other mode views", "view", "Paid", "https://s.example/invoices/abc", "Scan to View Receipt"],
  ])("QR %s", (_name, qrMode, status, link, caption) => {
    const out = read({ ...SALE, status }, { qrMode, baseUrl: "https://s.example" });
    const qr = out.events.filter((e) => e.kind === "qr");
    expect(qr).toEqual([expect.objectContaining({ data: link, moduleSize: 5 })]);
    const after = out.events.slice(out.events.indexOf(qr[0]));
    expect(after.find((e) => e.kind === "line" && e.text)).toMatchObject({ text: caption, align: "center" });
  });

  it.each<[string, ReceiptData, ReceiptEncodeOptions]>([
    ["mode none", SALE, { qrMode: "none", baseUrl: "https://s.example" }],
    ["no mode", SALE, { baseUrl: "https://s.example" }],
    ["no base address", SALE, { qrMode: "auto" }],
    ["no id", { ...SALE, id: undefined }, { qrMode: "auto", baseUrl: "https://s.example" }],
  ])("no QR with %s", (_name, receipt, options) => {
    const out = read(receipt, options);
    expect(eventKinds(out)).not.toContain("qr");
    expect(out.lines.filter((l) => l.startsWith("Scan to"))).toEqual([]);
  });

  it("requires a receipt", () => {
    expect(() => buildReceiptEscPos(undefined as unknown as ReceiptData)).toThrow(
      "buildReceiptEscPos: receipt data is required",
    );
  });
});

describe("text from outside never becomes a printer command", () => {
  // ESC @ (reset), GS V (cut), ESC p (drawer), GS ( k, NUL, DLE EOT (status) and a CR
  const HOSTILE = "X\u001b@\u001dVA\u001bp\u0000\u0019\u00fa\u001d(k\u0010\u0004\rY";
  const SHOWN = "X?@?VA?p??ú?(k?? Y";

  it("neutralises control characters in every text field", () => {
    const h = (tag: string) => `${tag}${HOSTILE}`;
    const receipt: ReceiptData = {
      id: h("id"),
      invoice_number: h("inv"),
      created_at: "2025-03-05T14:07:00",
      business: { name: h("bn"), address: h("ba"), phone: h("bp"), email: h("be"), tax_id: h("bt") },
      staff: { full_name: h("st") },
      customer: { name: h("cn"), phone: h("cp") },
      items: [{ name: h("in"), quantity: 2, unit_price: 1, total_amount: 2, sku: h("sk") }],
      subtotal: 2,
      tax_amount: 0,
      total_amount: 2,
      payments: [{ payment_mode: h("pm"), amount: 2 }],
      notes: h("no"),
    };
    const options: ReceiptEncodeOptions = {
      register: h("rg"),
      header: h("hd"),
      footer: h("ft"),
      formatMoney: (n) => `${HOSTILE}${n}`,
      qrMode: "auto",
      baseUrl: h("https://"),
      cut: false,
    };
    const out = read(receipt, options);
    expect(unknownCommands(out)).toEqual([]);
    expect(eventKinds(out).filter((k) => k !== "line")).toEqual(["init", "codepage", "barcode", "qr"]);
    const printed = out.lines.join("\n");
    for (const tag of ["bn", "ba", "bp", "be", "bt", "inv", "st", "rg", "cn", "cp", "sk", "Pm", "hd", "ft", "no"]) {
      expect(printed.replace(/\n/g, " ")).toContain(tag);
    }
    expect(printed).toContain(`Staff: st${SHOWN}`);
    const barcode = out.events.find((e) => e.kind === "barcode");
    expect(barcode).toMatchObject({ data: `inv${SHOWN}` });
    const qr = out.events.find((e) => e.kind === "qr");
    expect(qr).toMatchObject({ data: `https://${SHOWN}/pay/id${SHOWN}` });

    const testPage = readEscPos(
      buildPrinterTestPage({ printerName: h("pr"), businessName: h("bn"), register: h("rg"), agent: h("ag") }),
    );
    expect(unknownCommands(testPage)).toEqual([]);
    expect(eventKinds(testPage).filter((k) => k !== "line")).toEqual(["init", "codepage", "cut"]);
  });
});

describe("printer test page", () => {
  afterEach(() => vi.useRealTimers());

  it("on 58 mm paper with the defaults", () => {
    vi.useFakeTimers();
    vi.setSystemTime(TEST_PAGE_TIME);
    const out = readEscPos(buildPrinterTestPage({ paperWidth: 58, businessName: "Northside General Stores" }));
    expect(out.lines.slice(0, 10)).toEqual([
      "Northside",
      "General Stores",
      "PRINTER TEST",
      "-".repeat(32),
      "Printer           System default",
      "Paper            58 mm / 32 cols",
      "Time              05/03/25 14:07",
      "-".repeat(32),
      "01234567890123456789012345678901",
      "Charset: Ä é ü ß £ ¥ EUR",
    ]);
    expect(eventKinds(out).filter((k) => k !== "line")).toEqual(["init", "codepage", "cut"]);
  });

  it("normalises the paper width and kicks the drawer last when asked", () => {
    const bytes = buildPrinterTestPage({ paperWidth: 57, openDrawer: true });
    const out = readEscPos(bytes);
    expect(out.lines).toContain("Paper                            80 mm / 48 cols");
    expect(eventKinds(out).slice(-2)).toEqual(["cut", "drawer"]);
    expect(Array.from(bytes.slice(-5))).toEqual([27, 112, 0, 25, 250]);
  });
});
