// The business context in Chromium against a real server: a new owner's set-up up to the
// dashboard with its currency and tax, the owner's store selector across reloads, and a staff
// member who may open only the register.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { authenticator, createClient, signInOnAuthPage, startBrowserTests, typeCode } from "./support.mjs";

let env, base;
/** The demo owner signed in from another client with an authenticator just enrolled. */
let demoOwner;

before(async () => {
  env = await startBrowserTests();
  ({ base } = env);

  const client = createClient(base, env.anonKey, { auth: { persistSession: false, autoRefreshToken: false } });
  const { data: signedIn, error } = await client.auth.signInWithPassword(env.owner);
  assert.equal(error, null);
  const { data: enrolled, error: enrolError } = await client.auth.mfa.enroll({ factorType: "totp" });
  assert.equal(enrolError, null);
  const app = authenticator(enrolled.totp.secret);
  assert.equal((await client.auth.mfa.challengeAndVerify({ factorId: enrolled.id, code: await app.next() })).error, null);
  const businessId = env.sql(`SELECT business_id FROM user_profiles WHERE id = '${signedIn.user.id}'`);
  demoOwner = { client, app, businessId };
});

after(async () => {
  await demoOwner?.client.auth.signOut();
  await env?.close();
});

const localValue = (page, key) => page.evaluate((k) => localStorage.getItem(k), key);

/** Signs up a new owner through the mailed code and its required authenticator; ends on the set-up page. */
async function signUpOwner(page, email, password) {
  await page.goto(`${base}/auth?tab=signup`);
  const form = page.locator('form[aria-label="Create Account"]');
  await form.locator("input[type=email]").fill(email);
  const [first, confirm] = await form.locator("input[type=password]").all();
  await first.fill(password);
  await confirm.fill(password);
  const codeSent = page.waitForResponse((r) => r.url().endsWith("/functions/v1/send-signup-otp"));
  await form.locator("button[type=submit]").click();
  assert.equal((await codeSent).status(), 200);
  await page.waitForURL(/\/signup\/verify/);
  await typeCode(page, page, env.outboxCode(email));
  await page.getByRole("button", { name: "Verify", exact: true }).click();
  await page.waitForURL(`${base}/auth?verified=true`);

  await signInOnAuthPage(page, email, password);
  const required = page.getByRole("alertdialog", { name: "MFA Required" });
  await required.getByRole("button", { name: "Setup 2FA" }).click();
  const secret = (await required.getByText(/^Secret: /).innerText()).replace(/^Secret:\s*/, "");
  await typeCode(page, required, await authenticator(secret).next());
  await required.getByRole("button", { name: "Verify", exact: true }).click();
  await required.waitFor({ state: "detached" });
  await page.getByRole("heading", { name: "Set up your business" }).waitFor();
}

test("a new owner completes the set-up and the dashboard shows the chosen currency and tax, also after a reload", async () => {
  const { page, errors } = await env.newPage();
  const email = `setup-owner-${Date.now()}@shop.example`;
  await signUpOwner(page, email, "Amber-Lantern-58!");
  const businessId = env.sql(`SELECT business_id FROM user_profiles WHERE email = '${email}'`);
  assert.match(businessId, /^[0-9a-f-]{36}$/, "the sign-in created the owner's first business");

  await page.getByLabel("Business name").fill("Harbour Greens");
  // Nothing is saved while the form is incomplete.
  await page.getByRole("button", { name: "Finish set-up" }).click();
  await page.getByRole("alert").filter({ hasText: "Choose a category." }).waitFor();
  assert.equal(env.sql(`SELECT setup_completed FROM businesses WHERE id = '${businessId}'`), "0");

  await page.getByRole("combobox", { name: /^Category/ }).selectOption("Retail");
  await page.getByRole("combobox", { name: /^Industry/ }).selectOption("Grocery Store");
  await page.getByLabel("Country").fill("United Kingdom");
  // The country brings its currency and tax system.
  assert.equal(await page.getByLabel("Currency").inputValue(), "GBP");
  assert.equal(await page.getByLabel("Tax system").inputValue(), "uk_vat");
  await page.getByLabel("Time zone").fill("Europe/London");
  await page.getByLabel("First store").fill("Quay Street");
  await page.getByRole("button", { name: "Finish set-up" }).click();

  const summary = page.locator('[data-summary="business"]');
  const expectDashboard = async () => {
    await summary.locator('[data-summary="currency"]').getByText("GBP", { exact: true }).waitFor();
    assert.equal(page.url(), `${base}/`);
    assert.equal(await page.getByRole("heading", { level: 1 }).innerText(), "Welcome to Harbour Greens");
    const currency = await summary.locator('[data-summary="currency"]').innerText();
    assert.match(currency, /British Pound/);
    assert.match(currency, /£1,234\.50/);
    const tax = await summary.locator('[data-summary="tax"]').innerText();
    assert.match(tax, /\bVAT\b/);
    assert.match(tax, /Value Added Tax \(VAT\)/);
    assert.match(tax, /20% added to prices/);
    // The industry names the business in the sidebar.
    const head = await page.locator(".shell-sidebar-head").innerText();
    assert.match(head, /Harbour Greens\s+Grocery Store/);
    await page.locator('[data-kpi="stores"] .kpi-value').filter({ hasText: "1" }).waitFor();
  };
  await expectDashboard();

  const row = env.sql(
    `SELECT name, category, industry, business_type, country, currency, tax_system, default_tax_rate, timezone, setup_completed ` +
      `FROM businesses WHERE id = '${businessId}'`,
  );
  assert.equal(row, "Harbour Greens|Retail|Grocery Store|retail|United Kingdom|GBP|uk_vat|20|Europe/London|1");
  // The first store is the one the business was seeded with, under the chosen name.
  assert.equal(env.sql(`SELECT name || '|' || code || '|' || is_sellable FROM stores WHERE business_id = '${businessId}'`), "Quay Street|QS|1");

  // What the dashboard shows was stored, not only kept in the page.
  await page.reload();
  await expectDashboard();
  assert.equal(await page.getByRole("heading", { name: "Set up your business" }).count(), 0);
  assert.deepEqual(errors, []);
});

test("the owner's store selector switches stores, adds one, and the choice survives reloads", async () => {
  const { page, errors } = await env.newPage();
  const { app, businessId } = demoOwner;
  const storeId = (name) => env.sql(`SELECT id FROM stores WHERE business_id = '${businessId}' AND name = '${name}'`);
  const main = storeId("Main Store");
  const downtown = storeId("Downtown Branch");

  await page.goto(`${base}/auth`);
  await signInOnAuthPage(page, env.owner.email, env.owner.password);
  const challenge = page.getByRole("alertdialog", { name: "Two-Factor Authentication" });
  await typeCode(page, challenge, await app.next());
  await challenge.getByRole("button", { name: "Verify & Continue" }).click();
  await page.locator('[data-kpi="staff"] .kpi-value').filter({ hasText: /^\d+$/ }).waitFor();

  const selector = page.getByRole("combobox", { name: "Store", exact: true });
  const options = () => selector.locator("option").allInnerTexts();
  await selector.locator("option", { hasText: "Main Store" }).waitFor({ state: "attached" });
  assert.deepEqual(await options(), ["All Stores", "Downtown Branch", "Main Store"]);
  assert.equal(await localValue(page, "klv_multi_store"), "true");

  const stored = async () => JSON.parse(await localValue(page, "active_store_id"));
  for (const [name, id, code] of [
    ["Main Store", main, "MS"],
    ["Downtown Branch", downtown, "DB"],
    ["All Stores", "__all__", null],
  ]) {
    await selector.selectOption({ label: name });
    assert.deepEqual(await stored(), { id, biz: businessId }, name);
    assert.equal(await localValue(page, "active_store_code"), code, name);

    await page.reload();
    await selector.locator("option", { hasText: "Main Store" }).waitFor({ state: "attached" });
    assert.equal(await selector.inputValue(), id, `${name} after a reload`);
    assert.deepEqual(await stored(), { id, biz: businessId }, `${name} after a reload`);
    assert.equal(await localValue(page, "active_store_code"), code, `${name} after a reload`);
  }

  // A new location joins the list; a warehouse is stored as not for sale.
  await page.getByRole("button", { name: "Add Store" }).click();
  const dialog = page.getByRole("alertdialog", { name: "Add Store Location" });
  await dialog.getByPlaceholder("e.g. Downtown Branch").fill("Canal Warehouse");
  await dialog.getByLabel("Type").selectOption("warehouse");
  await dialog.getByRole("button", { name: "Create Store" }).click();
  await page.getByText("Warehouse added.").waitFor();
  await dialog.waitFor({ state: "detached" });
  await selector.locator("option", { hasText: "Canal Warehouse" }).waitFor({ state: "attached" });
  assert.deepEqual(await options(), ["All Stores", "Canal Warehouse", "Downtown Branch", "Main Store"]);
  assert.equal(
    env.sql(`SELECT store_type || '|' || is_sellable || '|' || code FROM stores WHERE business_id = '${businessId}' AND name = 'Canal Warehouse'`),
    "warehouse|0|CW",
  );
  // The selection made before is kept.
  assert.equal(await selector.inputValue(), "__all__");
  assert.deepEqual(errors, []);
});

test("a staff member with only the register sees only it and is refused other modules' addresses", async () => {
  const { client, businessId } = demoOwner;
  const { staff } = env;
  const staffId = env.sql(`SELECT id FROM staff_accounts WHERE staff_code = '${staff.code}'`);
  // The demo member starts with more modules; the owner leaves it the register only.
  const { data: assigned, error } = await client.rpc("set_staff_modules", {
    p_business_id: businessId,
    p_staff_id: staffId,
    p_modules: ["pos"],
  });
  assert.equal(error, null);
  assert.deepEqual(assigned.map((m) => m.module_key), ["pos"]);
  assert.equal(env.sql(`SELECT group_concat(module_key) FROM staff_module_assignments WHERE staff_id = '${staffId}'`), "pos");

  const { page, errors } = await env.newPage();
  await page.goto(`${base}/staff/login`);
  await page.getByLabel("Staff Code or Email").fill(staff.code);
  await page.getByLabel("Password").fill(staff.password);
  await page.getByRole("button", { name: "Login to Portal" }).click();
  await page.waitForURL(`${base}/staff/password-change`);
  await page.getByText("Action Required").waitFor();
  const newPassword = "Copper-Kettle-19#";
  const [fresh, again] = await page.locator("input[type=password]").all();
  await fresh.fill(newPassword);
  await again.fill(newPassword);
  await page.getByRole("button", { name: "Change password" }).click();
  await page.waitForURL(`${base}/staff/dashboard`);

  const nav = page.getByRole("navigation", { name: "Your Modules" });
  await nav.getByRole("link", { name: "Pos" }).waitFor();
  assert.deepEqual(await nav.getByRole("link").allInnerTexts(), ["Dashboard", "Pos", "My Profile", "Preferences"]);
  assert.deepEqual(await page.locator(".staff-module-card strong").allInnerTexts(), ["Pos"]);
  // A staff member works in its own store and cannot pick another.
  assert.equal(await page.locator(".store-fixed").innerText(), "Main Store");
  assert.equal(await page.getByRole("combobox", { name: "Store" }).count(), 0);

  await nav.getByRole("link", { name: "Pos" }).click();
  await page.waitForURL(`${base}/staff/modules/pos`);
  await page.getByRole("heading", { name: "Pos", level: 1 }).waitFor();
  assert.equal(await page.locator(".staff-title").innerText(), "Pos");

  // Modules it held before the change, typed into the address bar.
  for (const [module, name] of [
    ["invoices", "Invoices"],
    ["customers", "Customers"],
  ]) {
    await page.goto(`${base}/staff/modules/${module}`);
    const denied = page.getByRole("alert").filter({ hasText: "Access Denied" });
    await denied.getByText(`You do not have permission to access the ${name} module.`).waitFor();
    assert.equal(await page.getByRole("heading", { name, level: 1 }).count(), 0, `${module} stays closed`);
    assert.equal(await page.locator(".staff-title").innerText(), "Dashboard");
  }

  await page.getByRole("link", { name: "Return to Dashboard" }).click();
  await page.waitForURL(`${base}/staff/dashboard`);
  await page.getByRole("heading", { name: "Staff Dashboard" }).waitFor();
  assert.deepEqual(errors, []);
});
