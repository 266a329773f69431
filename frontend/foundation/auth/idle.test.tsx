import { act, renderHook } from "@testing-library/react";
import { idleTimeoutSeconds, useIdleSignOut } from "./idle";

describe("idle timeout", () => {
  it.each([
    ["policy off", { idle_logout_enabled: false, session_timeout_minutes: 5 }, null],
    ["no policy", null, null],
    ["1 minute is raised to 2", { idle_logout_enabled: true, session_timeout_minutes: 1 }, 120],
    ["not a number", { idle_logout_enabled: true, session_timeout_minutes: "abc" }, 1800],
    ["missing", { idle_logout_enabled: true }, 1800],
    ["10 minutes", { idle_logout_enabled: true, session_timeout_minutes: 10 }, 600],
  ])("%s → %s s", (_name, policy, seconds) => {
    expect(idleTimeoutSeconds(policy)).toBe(seconds);
  });
});

describe("idle sign-out", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("warns in the last 60 s, signs out once at zero, and activity or 'stay' restarts the clock", () => {
    const signOut = vi.fn();
    const { result } = renderHook(() => useIdleSignOut(120, signOut));
    act(() => void vi.advanceTimersByTime(59_000));
    expect(result.current.warningSeconds).toBeNull();
    act(() => void vi.advanceTimersByTime(1_000));
    expect(result.current.warningSeconds).toBe(60);

    act(() => result.current.stay());
    act(() => void vi.advanceTimersByTime(59_000));
    expect(result.current.warningSeconds).toBeNull();
    act(() => {
      window.dispatchEvent(new Event("keydown"));
      vi.advanceTimersByTime(61_000);
    });
    expect(result.current.warningSeconds).toBe(59);

    act(() => void vi.advanceTimersByTime(60_000));
    expect(signOut).toHaveBeenCalledTimes(1);
    act(() => void vi.advanceTimersByTime(10_000));
    expect(signOut).toHaveBeenCalledTimes(1);
    expect(result.current.warningSeconds).toBeNull();
  });

  it("does nothing while the policy is off", () => {
    const signOut = vi.fn();
    const { result } = renderHook(() => useIdleSignOut(null, signOut));
    act(() => void vi.advanceTimersByTime(3_600_000));
    expect(signOut).not.toHaveBeenCalled();
    expect(result.current.warningSeconds).toBeNull();
  });
});
