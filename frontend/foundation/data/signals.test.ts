import { createSignalManager, signalTables, salesTopic, flagsTopic, storeTopic, userTopic, type SignalChannel, type SignalClient } from "./signals";

class FakeChannel implements SignalChannel {
  handler?: (m: { payload?: unknown }) => void;
  status?: (s: string) => void;
  removed = false;
  constructor(readonly topic: string, readonly options: unknown) {}
  on(_type: "broadcast", filter: { event: string }, cb: (m: { payload?: unknown }) => void) {
    expect(filter.event).toBe("changed");
    this.handler = cb;
    return this;
  }
  subscribe(cb: (s: string) => void) {
    this.status = cb;
    return this;
  }
  send(payload?: unknown) {
    this.handler?.({ payload });
  }
}

function setup() {
  const channels: FakeChannel[] = [];
  const setAuth = vi.fn(async () => {});
  const client: SignalClient = {
    auth: { getSession: async () => ({ data: { session: { access_token: "tok" } } }) },
    realtime: { setAuth },
    channel: (topic, options) => {
      const ch = new FakeChannel(topic, options);
      channels.push(ch);
      return ch;
    },
    removeChannel: (ch) => {
      (ch as FakeChannel).removed = true;
      return Promise.resolve("ok");
    },
  };
  let visibility: DocumentVisibilityState = "visible";
  const doc = new EventTarget() as Document;
  Object.defineProperty(doc, "visibilityState", { get: () => visibility });
  const setVisibility = (v: DocumentVisibilityState) => {
    visibility = v;
    doc.dispatchEvent(new Event("visibilitychange"));
  };
  const manager = createSignalManager(client, doc);
  const live = (topic: string) => channels.filter((c) => c.topic === topic && !c.removed);
  return { manager, channels, setAuth, setVisibility, live };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("signal channels", () => {
  it("shares one private channel per topic, refreshing auth first, and tolerates double unsubscribe", async () => {
    const { manager, channels, setAuth, live } = setup();
    const a = vi.fn();
    const b = vi.fn();
    const offA = manager.subscribe("biz:b1:sales", a);
    const offB = manager.subscribe("biz:b1:sales", b);
    await flush();
    expect(setAuth).toHaveBeenCalledWith("tok");
    expect(channels).toHaveLength(1);
    expect(channels[0].options).toEqual({ config: { private: true } });

    channels[0].send({ tables: { invoices: ["i1"] } });
    channels[0].send(undefined);
    expect(a.mock.calls).toEqual([[{ tables: { invoices: ["i1"] } }], [{}]]);
    expect(b).toHaveBeenCalledTimes(2);

    offA();
    offA();
    expect(live("biz:b1:sales")).toHaveLength(1);
    offB();
    expect(channels[0].removed).toBe(true);
    expect(manager.openTopics()).toEqual([]);
  });

  it("does not open a channel for a topic dropped before auth refresh finished", async () => {
    const { manager, channels } = setup();
    const off = manager.subscribe("user:u1", vi.fn());
    off();
    await flush();
    expect(channels).toHaveLength(0);
  });

  it("keeps delivering when one listener throws", async () => {
    const { manager, channels } = setup();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const after = vi.fn();
    manager.subscribe("t", () => {
      throw new Error("bad listener");
    });
    manager.subscribe("t", after);
    await flush();
    channels[0].send({ tables: {} });
    expect(after).toHaveBeenCalledTimes(1);
    expect(error).toHaveBeenCalledWith("[realtime-signals] listener failed", expect.any(Error));
  });

  it("resyncs when a lost connection comes back", async () => {
    const { manager, channels } = setup();
    const listener = vi.fn();
    manager.subscribe("t", listener);
    await flush();
    channels[0].status!("SUBSCRIBED");
    expect(listener).not.toHaveBeenCalled();
    channels[0].status!("CHANNEL_ERROR");
    channels[0].status!("SUBSCRIBED");
    channels[0].status!("SUBSCRIBED");
    expect(listener.mock.calls).toEqual([[{ resync: true }]]);
  });

  it("releases channels after 60 s hidden, keeps keep-alive ones, and resyncs on return", async () => {
    const { manager, setVisibility, live } = setup();
    const page = vi.fn();
    const kitchen = vi.fn();
    manager.subscribe("biz:b1:sales", page);
    manager.subscribe("biz:b1:kitchen", kitchen, true);
    await flush();
    live("biz:b1:sales")[0].status!("SUBSCRIBED");

    setVisibility("hidden");
    await vi.advanceTimersByTimeAsync(59_999);
    setVisibility("hidden"); // a second hidden event does not restart the timer
    expect(live("biz:b1:sales")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(live("biz:b1:sales")).toHaveLength(0);
    expect(live("biz:b1:kitchen")).toHaveLength(1);

    // a page subscribing while released waits for the page to be shown
    const late = vi.fn();
    manager.subscribe("store:s1", late);
    await flush();
    expect(live("store:s1")).toHaveLength(0);

    setVisibility("visible");
    await flush();
    const [sales] = live("biz:b1:sales");
    const [store] = live("store:s1");
    expect(page).not.toHaveBeenCalled();
    sales.status!("SUBSCRIBED");
    store.status!("SUBSCRIBED");
    expect(page).toHaveBeenCalledWith({ resync: true });
    expect(late).toHaveBeenCalledWith({ resync: true });
    expect(kitchen).not.toHaveBeenCalled();
  });

  it("a short absence keeps the channels", async () => {
    const { manager, setVisibility, channels } = setup();
    manager.subscribe("t", vi.fn());
    await flush();
    setVisibility("hidden");
    await vi.advanceTimersByTimeAsync(30_000);
    setVisibility("visible");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(channels).toHaveLength(1);
    expect(channels[0].removed).toBe(false);
  });

  it("a keep-alive subscriber re-opens a released topic, and its leaving releases it again", async () => {
    const { manager, setVisibility, live } = setup();
    const page = vi.fn();
    manager.subscribe("t", page);
    await flush();
    setVisibility("hidden");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(live("t")).toHaveLength(0);

    const off = manager.subscribe("t", vi.fn(), true);
    await flush();
    expect(live("t")).toHaveLength(1);
    live("t")[0].status!("SUBSCRIBED");
    expect(page).toHaveBeenCalledWith({ resync: true });

    off();
    expect(live("t")).toHaveLength(0);
  });
});

describe("signalTables", () => {
  it.each<[string, Parameters<typeof signalTables>[0], string[] | null | undefined]>([
    ["no payload", undefined, undefined],
    ["no tables", {}, undefined],
    ["table absent", { tables: { payments: ["x"] } }, undefined],
    ["ids", { tables: { products: ["p1", "p2"] } }, ["p1", "p2"]],
    ["rows unknown", { tables: { products: null } }, null],
    ["not a list", { tables: { products: true } }, null],
    ["resync", { resync: true }, null],
    ["resync with other tables", { resync: true, tables: { payments: ["x"] } }, null],
  ])("%s", (_name, payload, expected) => {
    expect(signalTables(payload, "products")).toEqual(expected);
  });
});

describe("topics", () => {
  it("builds topic texts and none without an id", () => {
    expect([salesTopic("b1"), storeTopic("s1"), userTopic("u1"), flagsTopic]).toEqual([
      "biz:b1:sales",
      "store:s1",
      "user:u1",
      "platform:flags",
    ]);
    expect([salesTopic(undefined), storeTopic(null), userTopic("")]).toEqual([undefined, undefined, undefined]);
  });
});
