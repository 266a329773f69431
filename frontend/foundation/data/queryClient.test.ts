import { QueryClient } from "@tanstack/react-query";
import { dismissToast, getToasts } from "../ui/toast";
import { createQueryClient, createQueryErrorHandler, queryClientDefaults } from "./queryClient";

beforeEach(() => {
  dismissToast();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("query error toast", () => {
  it("shows one toast per key family per 8 s", () => {
    let now = 1_000_000;
    const onError = createQueryErrorHandler(() => now);
    const shown: string[] = [];
    const record = () => {
      const t = getToasts()[0];
      if (t) shown.push(String(t.description));
      dismissToast();
    };

    onError(new Error("first"), ["invoices", "b1"]);
    record();
    now += 7999;
    onError(new Error("same family, inside window"), ["invoices", "b1", "detail", "x"]);
    record();
    onError(new Error("other family"), ["products", "b1"]);
    record();
    now += 1;
    onError(new Error("after window"), ["invoices", "b2"]);
    record();

    expect(shown).toEqual(["first", "other family", "after window"]);
    expect(console.error).toHaveBeenCalledWith("[query] Query failed", ["invoices", "b1"], expect.any(Error));
  });

  it("stays quiet for queries marked as having a quiet fallback", () => {
    createQueryErrorHandler()(new Error("flags unreadable"), ["feature-flags"], { silentErrors: true });
    expect(getToasts()).toEqual([]);
  });

  it("uses the connection hint when the error has no message", () => {
    createQueryErrorHandler()({ code: "x" }, ["customers", "b1"]);
    expect(getToasts()[0]).toMatchObject({
      title: "Couldn't load latest data",
      description: "Please check your connection and try again.",
      variant: "destructive",
    });
  });

  it("is wired into the shared client's query cache, after the one retry", async () => {
    const client = createQueryClient();
    const fn = vi.fn().mockRejectedValue(new Error("offline"));
    await expect(
      client.fetchQuery({ queryKey: ["payments", "b1"], queryFn: fn, retryDelay: 0 }),
    ).rejects.toThrow("offline");
    expect(fn).toHaveBeenCalledTimes(2);
    expect(getToasts()[0]?.description).toBe("offline");
    client.clear();
  });

  it("exports the defaults for clients made elsewhere", () => {
    const defaults = new QueryClient({ defaultOptions: queryClientDefaults }).getDefaultOptions().queries;
    expect(defaults).toMatchObject({ staleTime: 60000, gcTime: 600000, retry: 1, refetchOnWindowFocus: false });
  });
});
