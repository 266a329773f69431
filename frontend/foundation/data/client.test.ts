import { createSessionStorage, LEGACY_SESSION_KEY, projectRef, sessionStorageKey } from "./client";

describe("session storage key", () => {
  it.each([
    ["https://abcd1234.supabase.co", "klv-session-abcd1234"],
    ["HTTPS://AbC9.Supabase.in/", "klv-session-AbC9"],
    ["http://127.0.0.1:54321", "klv-session-unknown"],
    ["https://api.kelvora.example", "klv-session-unknown"],
  ])("%s → %s", (url, key) => {
    expect(sessionStorageKey(url)).toBe(key);
  });

  it("projectRef is the first host label of a provider URL", () => {
    expect(projectRef("https://xyz.supabase.co")).toBe("xyz");
  });
});

describe("createSessionStorage", () => {
  const key = "klv-session-abc";

  it("moves a session found under the legacy key on first read", () => {
    localStorage.setItem(LEGACY_SESSION_KEY, "legacy-session");
    const storage = createSessionStorage(key);
    expect(storage.getItem(key)).toBe("legacy-session");
    expect(localStorage.getItem(key)).toBe("legacy-session");
    expect(localStorage.getItem(LEGACY_SESSION_KEY)).toBeNull();
  });

  it("prefers the current key and leaves the legacy key alone for other keys", () => {
    localStorage.setItem(LEGACY_SESSION_KEY, "old");
    localStorage.setItem(key, "current");
    const storage = createSessionStorage(key);
    expect(storage.getItem(key)).toBe("current");
    expect(storage.getItem(`${key}-code-verifier`)).toBeNull();
    expect(localStorage.getItem(LEGACY_SESSION_KEY)).toBe("old");
  });

  it("falls back to memory when local storage throws", () => {
    const broken = {
      getItem: () => {
        throw new Error("SecurityError");
      },
      setItem: () => {
        throw new Error("QuotaExceededError");
      },
      removeItem: () => {
        throw new Error("SecurityError");
      },
    } as unknown as Storage;
    const storage = createSessionStorage(key, () => broken);
    expect(storage.getItem(key)).toBeNull();
    storage.setItem(key, "in-memory");
    expect(storage.getItem(key)).toBe("in-memory");
    storage.removeItem(key);
    expect(storage.getItem(key)).toBeNull();
  });
});
