import { checkCallback } from "./OAuthCallbackPage";

const state = (csrf: unknown) => btoa(JSON.stringify({ csrf }));

describe("integration authorisation callback", () => {
  beforeEach(() => sessionStorage.setItem("oauth_state", "abc"));

  it.each([
    ["?error=access_denied", "Google OAuth denied: access_denied"],
    [`?state=${state("abc")}`, "No authorization code received from Google."],
    ["?code=c1", "Missing state parameter — possible CSRF attack."],
    ["?code=c1&state=%%%", "Invalid state parameter."],
    [`?code=c1&state=${state("other")}`, "State mismatch — possible CSRF attack. Please try connecting again."],
  ])("%s → %s", (search, message) => {
    expect(() => checkCallback(search)).toThrow(message);
    expect(sessionStorage.getItem("oauth_state")).toBe("abc");
  });

  it("accepts the matching state once", () => {
    expect(checkCallback(`?code=c1&state=${encodeURIComponent(state("abc"))}`)).toBe("c1");
    expect(sessionStorage.getItem("oauth_state")).toBeNull();
    expect(() => checkCallback(`?code=c1&state=${encodeURIComponent(state("abc"))}`)).toThrow("State mismatch");
  });
});
