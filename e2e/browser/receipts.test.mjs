// Receipts in a real browser: the on-screen receipt at both paper widths (screenshots are kept
// in build/artifacts for a person to look at) and the browser print path opening its target.
// The test build's entry points start them as the sale-complete screen will.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { root, startBrowserTests } from "./support.mjs";

let env;
const artifacts = join(root, "build/artifacts");

before(async () => {
  env = await startBrowserTests();
  mkdirSync(artifacts, { recursive: true });
});

after(async () => {
  await env?.close();
});

const receipt = {
  invoice_number: "INV-000042",
  created_at: "2026-12-16T09:30:00",
  business: { name: "Corner Shop", address: "1 High Street", phone: "555-0100" },
  customer: { name: "Ravi Kumar" },
  items: [
    { name: "Flat white", quantity: 2, unit_price: 3.2, total_amount: 6.4, sku: "COF-01" },
    { name: "Extra Large Blueberry Muffin With Crumble Topping", quantity: 1, unit_price: 2.5, total_amount: 2.5 },
  ],
  subtotal: 8.9,
  discount_amount: 1,
  tax_amount: 0.79,
  total_amount: 8.69,
  payments: [
    { payment_mode: "cash", amount: 5 },
    { payment_mode: "card", amount: 3.69 },
  ],
};

async function pageWithHooks() {
  const { page, errors } = await env.newPage();
  await page.goto(`${env.base}/auth`);
  await page.waitForFunction(() => !!window.__kelvoraTestHooks);
  return { page, errors };
}

test("the receipt preview renders at 58 mm and at 80 mm", async () => {
  const { page, errors } = await pageWithHooks();
  const widths = {};
  for (const mm of [58, 80]) {
    await page.evaluate(([data, w]) => window.__kelvoraTestHooks.showReceiptPreview(data, w), [receipt, mm]);
    const preview = page.locator("#test-receipt-preview > *").first();
    await preview.getByText("Corner Shop").first().waitFor();
    const text = await preview.innerText();
    for (const expected of ["INV-000042", "Flat white", "8.69", "Ravi Kumar"]) assert.match(text, new RegExp(expected));
    widths[mm] = (await preview.boundingBox()).width;
    await preview.screenshot({ path: join(artifacts, `receipt-preview-${mm}mm.png`) });
  }
  assert.ok(widths[58] < widths[80], `58 mm is narrower than 80 mm (${widths[58]} vs ${widths[80]})`);
  assert.deepEqual(errors, []);
});

test("the browser print path opens its print target with the receipt", async () => {
  const { page, errors } = await pageWithHooks();
  const popup = page.waitForEvent("popup", { timeout: 5000 }).catch(() => null);
  const result = await page.evaluate(() => window.__kelvoraTestHooks.printHtml("<h1>Receipt INV-000042</h1><p>Total 8.69</p>"));
  const target = await popup;
  if (target) {
    await target.waitForLoadState();
    assert.match(await target.locator("body").innerText(), /Receipt INV-000042/);
  } else {
    // Pop-ups refused: the receipt prints from a frame of the page instead.
    const frames = page.frames().slice(1);
    const texts = await Promise.all(frames.map((f) => f.locator("body").innerText().catch(() => "")));
    assert.ok(texts.some((t) => /Receipt INV-000042/.test(t)), "a print frame holds the receipt");
  }
  assert.notEqual(result?.printed, false, JSON.stringify(result));
  assert.deepEqual(errors, []);
});
