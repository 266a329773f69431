import { cancelAllRequests, cancelRequest, pendingRequestCount, requestDedupe } from "./requestDedupe";

function deferredTask() {
  let resolve!: (v: string) => void;
  let signal!: AbortSignal;
  const task = vi.fn((s: AbortSignal) => {
    signal = s;
    return new Promise<string>((r) => {
      resolve = r;
    });
  });
  return { task, resolve: (v: string) => resolve(v), signal: () => signal };
}

afterEach(() => {
  cancelAllRequests();
  vi.useRealTimers();
});

describe("requestDedupe", () => {
  it("shares one in-flight task per key and forgets it once settled", async () => {
    const a = deferredTask();
    const first = requestDedupe("profile_u1", a.task);
    const second = requestDedupe("profile_u1", a.task);
    expect(second).toBe(first);
    expect(a.task).toHaveBeenCalledTimes(1);
    a.resolve("done");
    await expect(first).resolves.toBe("done");
    expect(pendingRequestCount()).toBe(0);

    const b = deferredTask();
    void requestDedupe("profile_u1", b.task);
    expect(b.task).toHaveBeenCalledTimes(1);
  });

  it("forgets a task that fails, including one that throws synchronously", async () => {
    await expect(
      requestDedupe("k", () => {
        throw new Error("sync");
      }),
    ).rejects.toThrow("sync");
    await expect(requestDedupe("k", () => Promise.reject(new Error("async")))).rejects.toThrow("async");
    expect(pendingRequestCount()).toBe(0);
  });

  it.each([
    ["timeout", () => vi.advanceTimersByTime(30_000), "Request timeout after 30s"],
    ["cancelRequest", () => cancelRequest("business_b1"), "Cancelled by user"],
    ["cancelAllRequests", () => cancelAllRequests(), "Cache cleared"],
  ])("aborts on %s with its reason", (_name, trigger, reason) => {
    vi.useFakeTimers();
    const t = deferredTask();
    void requestDedupe("business_b1", t.task);
    vi.advanceTimersByTime(29_999);
    expect(t.signal().aborted).toBe(false);
    trigger();
    expect(t.signal().aborted).toBe(true);
    expect((t.signal().reason as Error).message).toBe(reason);
  });

  it("cancelRequest leaves other keys running", () => {
    const a = deferredTask();
    const b = deferredTask();
    void requestDedupe("a", a.task);
    void requestDedupe("b", b.task);
    cancelRequest("a");
    expect(a.signal().aborted).toBe(true);
    expect(b.signal().aborted).toBe(false);
  });
});
