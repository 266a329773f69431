// Rewrites the golden byte streams after a deliberate change of the receipt layout:
//   npx vite-node devices/escpos/testing/writeFixtures.mjs
// Read the new streams back (the tests print their lines) before keeping them.
import { writeFileSync } from "node:fs";
import { buildPrinterTestPage, buildReceiptEscPos } from "../index.ts";
import { GOLDEN_58, GOLDEN_80, GOLDEN_RECEIPT, TEST_PAGE, TEST_PAGE_TIME, toHexLines } from "./goldenCases.ts";

const RealDate = Date;
globalThis.Date = class extends RealDate {
  constructor(...args) {
    if (args.length === 0) super(TEST_PAGE_TIME.getTime());
    else super(...args);
  }
  static now() {
    return TEST_PAGE_TIME.getTime();
  }
};

const dir = new URL("../fixtures/", import.meta.url);
const write = (name, bytes) => {
  writeFileSync(new URL(name, dir), toHexLines(bytes));
  console.log(`${name}: ${bytes.length} bytes`);
};
write("receipt-58.hex", buildReceiptEscPos(GOLDEN_RECEIPT, GOLDEN_58));
write("receipt-80.hex", buildReceiptEscPos(GOLDEN_RECEIPT, GOLDEN_80));
write("test-page-80.hex", buildPrinterTestPage(TEST_PAGE));
globalThis.Date = RealDate;
