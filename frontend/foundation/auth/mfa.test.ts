vi.mock("../data/client", async () => ({ supabase: (await import("./testBackend")).fake.client }));
import { fake, jwt } from "./testBackend";
import { checkTrustedDevice, secondFactorDue, secondFactorFresh, stepUpText, trustKey } from "./mfa";

beforeEach(() => fake.reset());

describe("second-factor decision", () => {
  // [current level, next level, device trusted, code due]
  it.each([
    ["aal1", "aal2", false, true],
    ["aal1", "aal2", true, false],
    ["aal2", "aal2", false, false],
    ["aal1", "aal1", false, false],
    [null, null, false, false],
  ])("current %s, next %s, trusted %s → due %s", (currentLevel, nextLevel, trusted, due) => {
    expect(secondFactorDue({ currentLevel, nextLevel }, trusted)).toBe(due);
  });
});

describe("trusted device check", () => {
  it("answers no_token without asking the server", async () => {
    expect(await checkTrustedDevice("u1")).toEqual({ ok: false, reason: "no_token" });
    expect(fake.client.functions.invoke).not.toHaveBeenCalled();
  });

  // [server answer, token kept afterwards]
  it.each([
    ["accepted", { data: { ok: true } }, true],
    ["refused as revoked", { data: { ok: false, reason: "revoked" } }, false],
    ["refused by policy", { data: { ok: false, reason: "disabled_by_policy" } }, true],
    ["unreachable", { error: new Error("Failed to fetch") }, true],
  ])("%s: token kept = %s", async (_name, answer, kept) => {
    localStorage.setItem(trustKey("u1"), "tok");
    fake.answers.fn["mfa-trusted-device"] = () => answer;
    await checkTrustedDevice("u1");
    expect(fake.client.functions.invoke).toHaveBeenCalledWith("mfa-trusted-device", expect.objectContaining({ body: { action: "check", token: "tok" } }));
    expect(localStorage.getItem(trustKey("u1")) !== null).toBe(kept);
  });
});

describe("code freshness", () => {
  const now = Date.UTC(2026, 0, 1, 12, 0, 0);
  const at = (minutesAgo: number, method = "totp") => jwt({ amr: [{ method: "password", timestamp: now / 1000 - 7200 }, { method, timestamp: now / 1000 - minutesAgo * 60 }] });

  it.each([
    [at(10), true],
    [at(15), true],
    [at(16), false],
    [at(1, "password"), false],
    [at(1, "mfa/webauthn"), true],
    [jwt({}), false],
    ["not-a-token", false],
  ])("%#: fresh within 900 s = %s", (token, fresh) => {
    expect(secondFactorFresh(token, 900, now)).toBe(fresh);
  });

  it("names the reason, or the general text", () => {
    expect(stepUpText("staff")).toBe("Changing a team member’s account or role needs a fresh code from your authenticator.");
    expect(stepUpText("unknown")).toBe("This change needs a fresh code from your authenticator.");
  });
});
