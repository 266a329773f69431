import { renderHook } from "@testing-library/react";
import { useRealtimeSignals } from "./signals";

const fake = vi.hoisted(() => ({
  channels: [] as Array<{ topic: string; removed: boolean; send: (p: unknown) => void }>,
}));

vi.mock("./client", () => {
  const supabase = {
    auth: { getSession: async () => ({ data: { session: null } }) },
    realtime: { setAuth: async () => {} },
    channel(topic: string) {
      let handler: (m: { payload?: unknown }) => void = () => {};
      const ch = {
        topic,
        removed: false,
        send: (payload: unknown) => handler({ payload }),
        on: (_t: string, _f: unknown, cb: typeof handler) => {
          handler = cb;
          return ch;
        },
        subscribe: () => ch,
      };
      fake.channels.push(ch);
      return ch;
    },
    removeChannel(ch: { removed: boolean }) {
      ch.removed = true;
      return Promise.resolve("ok");
    },
  };
  return { supabase, customSupabaseClient: supabase };
});

describe("useRealtimeSignals", () => {
  it("skips falsy topics, uses the latest handler and unsubscribes on unmount", async () => {
    const first = vi.fn();
    const latest = vi.fn();
    const { rerender, unmount } = renderHook(({ handler }) => useRealtimeSignals(["biz:b1:sales", undefined, null, ""], handler), {
      initialProps: { handler: first },
    });
    await vi.waitFor(() => expect(fake.channels).toHaveLength(1));
    rerender({ handler: latest });
    fake.channels[0].send({ tables: { invoices: ["i1"] } });
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledWith({ tables: { invoices: ["i1"] } }, "biz:b1:sales");
    expect(fake.channels).toHaveLength(1);
    unmount();
    expect(fake.channels[0].removed).toBe(true);
  });
});
