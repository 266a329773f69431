import {
  checkConfirmResend,
  checkSignupResend,
  maskEmail,
  readOtpState,
  recordConfirmResend,
  recordFailedAttempt,
  recordSignupResend,
  setOtpStatus,
} from "./codeState";

const T0 = Date.UTC(2026, 0, 1, 9, 0, 0);
const MIN = 60_000;

describe("code attempt lock-out", () => {
  it("the fifth wrong code locks for 15 minutes, across reloads, then resets", () => {
    for (let i = 1; i <= 4; i++) expect(recordFailedAttempt("a@x.io", T0 + i).status).toBe("pending");
    const locked = recordFailedAttempt("a@x.io", T0 + 5);
    expect(locked).toMatchObject({ status: "locked", attempts: 5, lockedUntil: T0 + 5 + 15 * MIN });
    // A reload reads the stored state again.
    expect(readOtpState("a@x.io", T0 + 14 * MIN).status).toBe("locked");
    expect(readOtpState("a@x.io", T0 + 16 * MIN)).toMatchObject({ status: "pending", attempts: 0, lockedUntil: null });
    expect(readOtpState("a@x.io", T0 + 16 * MIN).status).toBe("pending");
    expect(readOtpState("b@x.io", T0).status).toBe("pending");
  });

  it("a new code resets the attempts; a verified address stays verified", () => {
    recordFailedAttempt("a@x.io", T0);
    recordFailedAttempt("a@x.io", T0);
    expect(setOtpStatus("a@x.io", "pending", T0)).toMatchObject({ attempts: 0, resends: 1 });
    expect(setOtpStatus("a@x.io", "verified", T0).status).toBe("verified");
    expect(readOtpState("a@x.io", T0 + 60 * MIN).status).toBe("verified");
  });
});

describe("resend limits", () => {
  it("sign-up codes: 30 s apart, three an hour, and the hour resets the count", () => {
    const e = "a@x.io";
    expect(checkSignupResend(e, T0)).toEqual({ ok: true });
    recordSignupResend(e, T0);
    expect(checkSignupResend(e, T0 + 10_000)).toEqual({ ok: false, message: "Please wait 20 seconds before requesting another code.", waitSeconds: 20 });
    recordSignupResend(e, T0 + MIN);
    recordSignupResend(e, T0 + 2 * MIN);
    expect(checkSignupResend(e, T0 + 3 * MIN)).toEqual({ ok: false, message: "Maximum resend attempts reached. Please start the sign-up process again." });
    expect(checkSignupResend(e, T0 + 2 * MIN + 3_600_001)).toEqual({ ok: true });
  });

  it("confirmation mails: a minute apart, three an hour", () => {
    const e = "a@x.io";
    recordConfirmResend(e, T0);
    expect(checkConfirmResend(e, T0 + 15_000)).toMatchObject({ ok: false, message: "Please wait 45 seconds before requesting another email." });
    recordConfirmResend(e, T0 + MIN);
    recordConfirmResend(e, T0 + 2 * MIN);
    expect(checkConfirmResend(e, T0 + 10 * MIN)).toMatchObject({ ok: false, message: "Too many attempts" });
  });
});

describe("masked address", () => {
  it.each([
    ["john@example.com", "j**@e****.com"],
    ["al@ab.co.uk", "a*@a****.uk"],
    ["x@localhost", "x@l****"],
  ])("%s → %s", (email, masked) => expect(maskEmail(email)).toBe(masked));
});
