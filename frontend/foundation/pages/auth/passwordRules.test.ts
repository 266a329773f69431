import { checkPassword, passwordStrength, signupPasswordScore } from "./passwordRules";

describe("password rules", () => {
  // [password, e-mail, message or null when accepted]
  it.each([
    ["Short1!", null, "Password needs: at least 8 characters."],
    ["lowercase1!", null, "Password needs: an uppercase letter (a–z)."],
    ["UPPERCASE1!", null, "Password needs: a lowercase letter (a–z)."],
    ["NoDigits!!", null, "Password needs: a number (0–9)."],
    ["NoSymbol12", null, "Password needs: a symbol (!@#$…)."],
    ["P@ssw0rd", null, "Password needs: not a common or guessable password."],
    ["Maria#2026x", "maria@example.com", "Password needs: not a common or guessable password."],
    ["Al#2026xyzQ", "al@example.com", null],
    ["Tidy#Lamp42", "maria@example.com", null],
    ["", null, "Password needs: at least 8 characters."],
  ])("%s (%s) → %s", (password, email, message) => {
    const result = checkPassword(password, email);
    expect(result.ok).toBe(message === null);
    expect(result.message).toBe(message);
  });
});

describe("strength meter", () => {
  it.each([
    ["", "", null],
    ["abc", "Weak", "destructive"],
    ["abcdefgh", "Fair", "warning"],
    ["abcdefG1", "Good", "warning"],
    ["P@ssw0rd", "Fair", "warning"],
    ["Tidy#Lamp42", "Strong", "success"],
    ["Tidy#Lamp42-Ok", "Strong", "success"],
  ])("%s → %s", (password, label, tone) => {
    expect(passwordStrength(password)).toMatchObject({ label, tone });
  });

  it("the sign-up form needs three of the five basic rules", () => {
    expect(signupPasswordScore("abcdefgh")).toBe(40);
    expect(signupPasswordScore("abcdefgH")).toBe(60);
  });
});
