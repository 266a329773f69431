// The built front end in Chromium against a real back-end server that serves it at "/": the
// first screens, the status page, and a change made on another device reaching an open page.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createClient, startBrowserTests } from "./support.mjs";

let env, base, owner;

before(async () => {
  env = await startBrowserTests();
  ({ base, owner } = env);
});

after(async () => {
  await env?.close();
});

const newPage = () => env.newPage();

test("the server serves the built application, and a signed-out visit to /pos lands on /auth", async () => {
  const html = await (await fetch(`${base}/`, { headers: { accept: "text/html" } })).text();
  assert.match(html, /<div id="root"><\/div>/);
  const { page, errors } = await newPage();
  await page.goto(`${base}/pos`);
  await page.waitForURL(`${base}/auth`);
  await page.locator("form input[type=email]").waitFor();
  assert.equal(await page.title(), "Kelvora - Business Management");
  assert.deepEqual(errors, []);
});

test("/health reports the back end connected with its latency", async () => {
  const { page } = await newPage();
  await page.goto(`${base}/health`);
  await page.getByText("connected", { exact: true }).waitFor();
  const text = await page.locator("body").innerText();
  assert.match(text, /System Status/);
  assert.match(text, /healthy/);
  assert.match(text, /\b\d+ms\b/);
});

test("a change written by another client refreshes the open dashboard within a second", async () => {
  const { page, errors } = await newPage();
  await page.goto(`${base}/auth`);
  await page.fill("input[type=email]", owner.email);
  await page.fill("input[type=password]", owner.password);
  await page.click("button[type=submit]");
  await page.waitForURL(`${base}/`);
  const team = page.locator('[data-kpi="staff"] .kpi-value');
  await team.filter({ hasText: /^\d+$/ }).waitFor();
  const before = Number(await team.innerText());
  // Let the page's change-signal channels finish joining.
  await page.waitForTimeout(1500);

  const other = createClient(base, env.anonKey, {
    auth: { persistSession: false, autoRefreshToken: false },
  });
  const { data: signedIn, error: signInError } = await other.auth.signInWithPassword(owner);
  assert.equal(signInError, null);
  const { data: profile } = await other.from("user_profiles").select("business_id").eq("id", signedIn.user.id).single();

  const refetch = page.waitForRequest((r) => r.url().includes("/rest/v1/staff_accounts"), { timeout: 1000 });
  const { error } = await other
    .from("staff_accounts")
    .insert({ business_id: profile.business_id, staff_code: "STAFF-0099", staff_name: "Second Device" });
  assert.equal(error, null);
  await refetch; // the signal reached the page and its dashboard query was invalidated
  await team.filter({ hasText: String(before + 1) }).waitFor({ timeout: 5000 });
  await other.auth.signOut();
  assert.deepEqual(errors, []);
});

test("a shopper's link loads the shopper entry and none of the back office", async () => {
  const { page, errors } = await newPage();
  const scripts = [];
  page.on("request", (r) => r.resourceType() === "script" && scripts.push(new URL(r.url()).pathname));
  await page.goto(`${base}/shop/some-token`);
  await page.getByRole("heading", { name: "Self-checkout" }).waitFor();
  assert.equal(await page.title(), "Self-Checkout");
  assert.deepEqual(scripts.filter((s) => /\/(index|app|Dashboard|AuthPage)-/.test(s)), []);
  await page.goto(`${base}/shop`);
  await page.getByText("This link isn't valid").waitFor();
  assert.deepEqual(errors, []);
});
