// Receipt encoding speed: our ESC/POS encoder (frontend/devices/escpos) against a published
// encoder library from npm (esc-pos-encoder, a devDependency of frontend/), building the same
// 40-line receipt in the same run. Needs `npm ci` in frontend/ only.
//
//   node bench/escpos.mjs [--seconds S]     (default 1.5 s of timing per encoder and round)
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createRequire } from "node:module";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const frontend = join(root, "frontend");
const requireFrontend = createRequire(join(frontend, "package.json"));

const args = process.argv.slice(2);
const secondsArg = args.indexOf("--seconds");
const SECONDS = secondsArg >= 0 ? Number(args[secondsArg + 1]) : 1.5;
const ROUNDS = 3;

// Our encoder: the TypeScript module bundled once with the front end's esbuild.
const esbuild = requireFrontend("esbuild");
const bundle = await esbuild.build({
  entryPoints: [join(frontend, "devices/escpos/index.ts")],
  bundle: true,
  format: "esm",
  platform: "neutral",
  target: "node18",
  write: false,
});
const dir = mkdtempSync(join(tmpdir(), "escpos-bench-"));
const modulePath = join(dir, "escpos.mjs");
writeFileSync(modulePath, bundle.outputFiles[0].text);
const ours = await import(pathToFileURL(modulePath).href);
rmSync(dir, { recursive: true, force: true });

// The reference library, from its package's ES module entry.
const referenceDir = join(frontend, "node_modules", "esc-pos-encoder");
const referencePackage = JSON.parse(readFileSync(join(referenceDir, "package.json"), "utf8"));
const { default: EscPosEncoder } = await import(pathToFileURL(join(referenceDir, referencePackage.module)).href);

// The receipt: 40 item lines on 80 mm paper, with discount, tax, two payments, barcode and QR.
const items = Array.from({ length: 40 }, (_, i) => ({
  name: `${["Basmati rice", "Organic honey", "Green tea", "Whole wheat bread"][i % 4]} pack ${i + 1}`,
  quantity: (i % 3) + 1,
  unit_price: 12.5 + i,
  total_amount: ((i % 3) + 1) * (12.5 + i),
  sku: `SKU-${1000 + i}`,
}));
const subtotal = items.reduce((s, it) => s + it.total_amount, 0);
const receipt = {
  id: "7d9f7a0e-3c1b-4f7e-9a51-2b8c1d0e4f11",
  invoice_number: "INV-004211",
  created_at: "2025-03-05T14:07:00",
  status: "Unpaid",
  business: {
    name: "Corner Store",
    address: "12 Station Road, Old Market Square, Springfield 40211",
    phone: "+91 98765 43210",
    email: "hello@corner.example",
    tax_id: "29ABCDE1234F1Z5",
  },
  staff: { full_name: "Asha Rao" },
  customer: { name: "Ravi Kumar", phone: "98450 12345" },
  items,
  subtotal,
  discount_amount: 20,
  tax_amount: 61.2,
  total_amount: subtotal - 20 + 61.2,
  payments: [
    { payment_mode: "cash", amount: 500 },
    { payment_mode: "card", amount: subtotal - 20 + 61.2 - 500 },
  ],
  notes: "Deliver to the back door",
};
const options = {
  paperWidth: 80,
  register: "Front 1",
  header: "Thank you for shopping with us!",
  footer: "Exchanges within 7 days with the bill.",
  qrMode: "auto",
  baseUrl: "https://shop.example",
  openDrawer: true,
};

const W = 48;
const money = (n) => Number(n).toFixed(2);
const date = ours.formatReceiptDate(receipt.created_at);

/**
 * The same receipt, section by section, with the library's features. `tables` lays columns out
 * with the library's tables (its own way of making columns); without it every line is laid out
 * with our `twoColumn` and handed to the library as a plain line, which times its encoding alone.
 */
function buildReference(tables) {
  const e = new EscPosEncoder({ columns: W, newline: "\n" });
  const right = (text) =>
    tables ? e.table([{ width: W, align: "right" }], [[text]]) : e.line(ours.twoColumn("", text, W));
  const twoCol = (l, r, lw = W - 12) =>
    tables
      ? e.table(
          [
            { width: lw, align: "left", marginRight: 1 },
            { width: W - lw - 1, align: "right" },
          ],
          [[l, r]],
        )
      : e.line(ours.twoColumn(l, r, W));
  e.initialize().codepage("cp437").align("center");
  e.size(2, 2).bold(true).line(receipt.business.name).bold(false).size(1, 1);
  e.line(receipt.business.address);
  e.line(`Tel: ${receipt.business.phone}`).line(receipt.business.email).line(`Tax ID: ${receipt.business.tax_id}`);
  e.align("left").rule({ style: "single" });
  twoCol(`Inv: ${receipt.invoice_number}`, date, 30);
  e.line(`Staff: ${receipt.staff.full_name}`).line(`Reg: ${options.register}`);
  e.line(`Cust: ${receipt.customer.name}`).line(`Ph: ${receipt.customer.phone}`);
  e.rule({ style: "single" }).bold(true);
  twoCol("Item", "Qty      Total", W - 15);
  e.bold(false);
  for (const it of items) {
    if (tables) {
      e.table(
        [
          { width: W - 13, align: "left", marginRight: 1 },
          { width: 3, align: "left" },
          { width: 9, align: "right" },
        ],
        [[it.name, String(it.quantity), money(it.total_amount)]],
      );
    } else {
      e.line(ours.twoColumn(it.name, ours.twoColumn(String(it.quantity), money(it.total_amount), 11), W));
    }
    e.line(`  (${it.sku})${it.quantity > 1 ? ` @${money(it.unit_price)}` : ""}`);
  }
  e.rule({ style: "single" });
  right(`Subtotal: ${money(receipt.subtotal)}`);
  right(`Discount: -${money(receipt.discount_amount)}`);
  right(`Tax: ${money(receipt.tax_amount)}`);
  e.bold(true);
  right(`TOTAL: ${money(receipt.total_amount)}`);
  e.bold(false).rule({ style: "single" }).bold(true).line("Payment").bold(false);
  twoCol("Cash", money(receipt.payments[0].amount));
  twoCol("Card", money(receipt.payments[1].amount));
  e.rule({ style: "single" }).align("center");
  e.barcode(receipt.invoice_number, "code128", { height: 80, width: 2, text: true });
  e.qrcode(`${options.baseUrl}/pay/${receipt.id}`, { model: 2, size: 5, errorlevel: "m" });
  e.line("Scan to Pay").line(options.header).line(options.footer).newline().line(`Note: ${receipt.notes}`);
  e.newline().line("Powered by Kelvora").newline(3).cut("partial").pulse();
  return e.encode();
}

const buildOurs = () => ours.buildReceiptEscPos(receipt, options);

function rate(build) {
  for (let i = 0; i < 200; i++) build(); // warm-up
  let count = 0;
  const start = process.hrtime.bigint();
  const limit = BigInt(Math.round(SECONDS * 1e9));
  let elapsed = 0n;
  while (elapsed < limit) {
    for (let i = 0; i < 50; i++) build();
    count += 50;
    elapsed = process.hrtime.bigint() - start;
  }
  return count / (Number(elapsed) / 1e9);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const name = `esc-pos-encoder ${referencePackage.version}`;
const runs = [
  { label: "ours (devices/escpos)", build: buildOurs, rates: [] },
  { label: `${name}, tables`, build: () => buildReference(true), rates: [] },
  { label: `${name}, plain lines`, build: () => buildReference(false), rates: [] },
];
for (let r = 0; r < ROUNDS; r++) for (const run of runs) run.rates.push(rate(run.build));
const fmt = (n) => Math.round(n).toLocaleString("en-US");
const oursRate = median(runs[0].rates);

console.log(`ESC/POS receipt, ${items.length} item lines, 80 mm (${W} columns); median of ${ROUNDS} rounds of ${SECONDS} s`);
for (const run of runs) {
  const r = median(run.rates);
  const ratio = run === runs[0] ? "" : `  ours/this ${(oursRate / r).toFixed(1)}x`;
  console.log(`  ${run.label.padEnd(34)} ${fmt(r).padStart(8)} receipts/s  ${String(run.build().length).padStart(5)} bytes${ratio}`);
}
