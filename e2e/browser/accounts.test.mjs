// Accounts in Chromium against a real server: an owner's sign-up, code verification and
// authenticator, the staff member's first sign-in, and a session that survives reloads, also
// with the server down.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { authenticator, createClient, serveAppFilesLocally, signInOnAuthPage, startBrowserTests, typeCode } from "./support.mjs";

let env, base;

before(async () => {
  env = await startBrowserTests();
  ({ base } = env);
});

after(async () => {
  await env?.close();
});

/** The stored back-end session of the page, with its access token's claims. */
async function storedSession(page) {
  const raw = await page.evaluate(() => {
    const key = Object.keys(localStorage).find((k) => k.startsWith("klv-session-"));
    return key ? localStorage.getItem(key) : null;
  });
  if (!raw) return null;
  const session = JSON.parse(raw);
  const claims = JSON.parse(Buffer.from(session.access_token.split(".")[1], "base64url").toString());
  return { ...session, claims };
}

test("an owner signs up, verifies the mailed code, enrols an authenticator and signs back in with a code", async () => {
  const { page, errors } = await env.newPage();
  const email = `new-owner-${Date.now()}@shop.example`;
  const password = "Tall-Cactus-42!";

  await page.goto(`${base}/auth?tab=signup`);
  const form = page.locator('form[aria-label="Create Account"]');
  await form.locator("input[type=email]").fill(email);
  const [first, confirm] = await form.locator("input[type=password]").all();
  await first.fill(password);
  await confirm.fill(password);
  const codeSent = page.waitForResponse((r) => r.url().endsWith("/functions/v1/send-signup-otp"));
  await form.locator("button[type=submit]").click();
  await page.waitForURL(`${base}/signup/verify?email=${encodeURIComponent(email)}`);
  assert.equal((await codeSent).status(), 200);

  // The account stays inactive until its address is proven.
  assert.equal(env.sql(`SELECT count(*) FROM user_profiles WHERE email = '${email}' AND is_active`), "0");

  await typeCode(page, page, env.outboxCode(email));
  await page.getByRole("button", { name: "Verify", exact: true }).click();
  await page.getByText("Account Verified").waitFor();
  await page.waitForURL(`${base}/auth?verified=true`);
  await page.getByText("Email verified! Sign in to continue.").waitFor();

  // The first sign-in of an owner requires an authenticator before anything else.
  await signInOnAuthPage(page, email, password);
  const required = page.getByRole("alertdialog", { name: "MFA Required" });
  await required.getByText("Your role requires two-factor authentication before you can access Kelvora.").waitFor();
  await required.getByRole("button", { name: "Setup 2FA" }).click();
  const secretText = await required.getByText(/^Secret: /).innerText();
  const app = authenticator(secretText.replace(/^Secret:\s*/, ""));

  await typeCode(page, required, app.wrong());
  await required.getByRole("button", { name: "Verify", exact: true }).click();
  await required.getByText("Invalid code. Please try again.").waitFor();

  await typeCode(page, required, await app.next());
  await required.getByRole("button", { name: "Verify", exact: true }).click();
  await page.getByText("Two-factor authentication enabled successfully").waitFor();
  await required.waitFor({ state: "detached" });
  assert.equal(env.sql(`SELECT mfa_enabled FROM user_profiles WHERE email = '${email}'`), "1");
  // A new owner's dashboard asks for the business first.
  await page.getByRole("heading", { name: "Set up your business" }).waitFor();
  assert.equal(page.url(), `${base}/`);

  await page.getByRole("button", { name: "Sign out" }).click();
  await page.waitForURL(`${base}/auth`);
  assert.equal(await storedSession(page), null);

  // Back in: the password alone is not enough any more.
  await signInOnAuthPage(page, email, password);
  const challenge = page.getByRole("alertdialog", { name: "Two-Factor Authentication" });
  await challenge.getByText("Enter the 6-digit code from your authenticator app to continue.").waitFor();
  assert.equal((await storedSession(page)).claims.aal, "aal1");
  await typeCode(page, challenge, app.wrong());
  await challenge.getByRole("button", { name: "Verify & Continue" }).click();
  await page.getByText("Please check your authenticator and try again.").waitFor();
  await typeCode(page, challenge, await app.next());
  await challenge.getByRole("button", { name: "Verify & Continue" }).click();
  await challenge.waitFor({ state: "detached" });
  await page.getByRole("heading", { name: "Set up your business" }).waitFor();
  assert.equal(page.url(), `${base}/`);
  assert.equal((await storedSession(page)).claims.aal, "aal2");
  assert.deepEqual(errors, []);
});

test("the demo staff member signs in, replaces the default password, reaches the staff dashboard and logs out", async () => {
  const { page, errors } = await env.newPage();
  const { staff } = env;
  const newPassword = "Quiet-Harbour-7?";

  const signIn = async (id, password) => {
    await page.getByLabel("Staff Code or Email").fill(id);
    await page.getByLabel("Password").fill(password);
    await page.getByRole("button", { name: "Login to Portal" }).click();
  };

  await page.goto(`${base}/staff/login`);
  await signIn(staff.code, "not-the-password");
  await page.getByText("Invalid staff code or password").waitFor();

  await signIn(staff.code, staff.password);
  await page.waitForURL(`${base}/staff/password-change`);
  await page.getByText("Action Required").waitFor();
  await page.getByText(/Welcome, .+! For security reasons, you must change your default password/).waitFor();

  const [fresh, again] = await page.locator("input[type=password]").all();
  await fresh.fill("short1!");
  await again.fill("short1!");
  await page.getByRole("button", { name: "Change password" }).click();
  await page.getByText("Password needs: at least 8 characters.").waitFor();

  await fresh.fill(newPassword);
  await again.fill(newPassword);
  await page.getByRole("button", { name: "Change password" }).click();
  await page.waitForURL(`${base}/staff/dashboard`);
  await page.getByRole("heading", { name: "Staff Dashboard" }).waitFor();
  assert.equal(env.sql(`SELECT password_changed FROM staff_accounts WHERE staff_code = '${staff.code}'`), "1");

  // The logout ends with a fresh load of the sign-in page, after the clean-up and the sign-out.
  const reloaded = page.waitForEvent("load");
  await page.getByRole("button", { name: "Sign out" }).click();
  await reloaded;
  assert.equal(page.url(), `${base}/staff/login`);
  assert.equal(await storedSession(page), null);
  assert.equal(env.sql(`SELECT last_logout IS NOT NULL FROM staff_accounts WHERE staff_code = '${staff.code}'`), "1");

  // The default password is gone; the new one (here with the e-mail) goes straight to the dashboard.
  await signIn(staff.code, staff.password);
  await page.getByText("Invalid staff code or password").waitFor();
  await signIn(staff.email, newPassword);
  await page.waitForURL(`${base}/staff/dashboard`);
  await page.getByRole("heading", { name: "Staff Dashboard" }).waitFor();
  assert.deepEqual(errors, []);
});

test("a reload keeps the owner signed in, and so does a reload while the server is down", async () => {
  // The demo owner gets an authenticator from another client, then signs in here with a code.
  const { owner } = env;
  const other = createClient(base, env.anonKey, { auth: { persistSession: false, autoRefreshToken: false } });
  assert.equal((await other.auth.signInWithPassword(owner)).error, null);
  const { data: enrolled, error: enrolError } = await other.auth.mfa.enroll({ factorType: "totp" });
  assert.equal(enrolError, null);
  const app = authenticator(enrolled.totp.secret);
  assert.equal((await other.auth.mfa.challengeAndVerify({ factorId: enrolled.id, code: await app.next() })).error, null);
  await other.auth.signOut();

  const { page, context, errors } = await env.newPage();
  await page.goto(`${base}/auth`);
  await signInOnAuthPage(page, owner.email, owner.password);
  const challenge = page.getByRole("alertdialog", { name: "Two-Factor Authentication" });
  await typeCode(page, challenge, await app.next());
  await challenge.getByRole("button", { name: "Verify & Continue" }).click();
  const team = page.locator('[data-kpi="staff"] .kpi-value').filter({ hasText: /^\d+$/ });
  await team.waitFor();
  const signedIn = await storedSession(page);

  await page.reload();
  await team.waitFor();
  assert.equal(page.url(), `${base}/`);
  assert.equal(await page.getByRole("alertdialog").count(), 0);

  // The server goes away; the application's files still load (as from the desktop program's
  // own copy), and the stored session opens the application instead of the sign-in page. Its
  // profile cannot be read, so it waits for the server rather than offer a first-business set-up.
  await env.stopServer();
  let restarted = false;
  try {
    await serveAppFilesLocally(context);
    const failedCalls = [];
    page.on("requestfailed", (r) => /\/(rest|auth)\/v1\//.test(r.url()) && failedCalls.push(r.url()));
    await page.reload();
    await page.getByText("Verifying business setup...").waitFor();
    // The profile load gives up (with its retries) and says so.
    await page.getByText("Couldn't load latest data").first().waitFor({ timeout: 45_000 });
    assert.ok(failedCalls.length > 0, "the page tried the server and failed");
    assert.equal(page.url(), `${base}/`);
    assert.equal(await page.getByText("Verifying business setup...").count(), 1);
    assert.equal(await page.getByRole("heading", { name: "Set up your business" }).count(), 0);
    assert.equal(await page.locator('form[aria-label="Sign In"]').count(), 0);
    assert.equal((await storedSession(page))?.refresh_token, signedIn.refresh_token);

    // Back online, the page carries on to the dashboard without another sign-in.
    await env.restartServer();
    restarted = true;
    await team.waitFor({ timeout: 20_000 });
    assert.equal(page.url(), `${base}/`);
  } finally {
    if (!restarted) await env.restartServer();
  }
  assert.deepEqual(errors, []);
});
