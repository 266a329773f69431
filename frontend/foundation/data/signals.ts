// Realtime change signals: one private broadcast channel per topic, shared by all its listeners.
// Channels are released after a minute in the background (except for keep-alive subscribers such
// as kitchen boards) and re-opened with a resync when the page is shown again.
import { useEffect, useRef } from "react";
import { supabase } from "./client";

export interface SignalPayload {
  tables?: Record<string, unknown>;
  resync?: boolean;
  [key: string]: unknown;
}

export type SignalListener = (payload: SignalPayload) => void | Promise<void>;

export const SIGNAL_EVENT = "changed";
export const HIDDEN_RELEASE_MS = 60_000;

/** The parts of a realtime channel the manager uses. */
export interface SignalChannel {
  on(type: "broadcast", filter: { event: string }, callback: (message: { payload?: unknown }) => void): unknown;
  subscribe(callback: (status: string, error?: unknown) => void): unknown;
}

/** The parts of the back-end client the manager uses. */
export interface SignalClient {
  auth: { getSession(): Promise<{ data: { session: { access_token?: string } | null } }> };
  realtime: { setAuth(token?: string | null): Promise<void> | void };
  channel(topic: string, options: { config: { private: boolean } }): SignalChannel;
  removeChannel(channel: SignalChannel): unknown;
}

interface Subscription {
  listener: SignalListener;
  keepAlive: boolean;
}

interface Entry {
  topic: string;
  subs: Set<Subscription>;
  keepAlive: number;
  channel: SignalChannel | null;
  released: boolean;
  lost: boolean;
}

export interface SignalManager {
  subscribe(topic: string, listener: SignalListener, keepAlive?: boolean): () => void;
  /** For tests and diagnostics: the topics with an open channel. */
  openTopics(): string[];
  dispose(): void;
}

function logListenerFailure(error: unknown): void {
  console.error("[realtime-signals] listener failed", error);
}

export function createSignalManager(client: SignalClient, doc?: Document): SignalManager {
  const entries = new Map<string, Entry>();
  let pageReleased = false;
  let hiddenTimer: ReturnType<typeof setTimeout> | undefined;

  const removeChannel = (channel: SignalChannel) => {
    try {
      Promise.resolve(client.removeChannel(channel)).catch(() => {});
    } catch {
      // a channel that cannot be removed cleanly is dropped anyway
    }
  };

  const deliver = (entry: Entry, payload: SignalPayload) => {
    for (const sub of [...entry.subs]) {
      try {
        const result = sub.listener(payload);
        if (result && typeof (result as Promise<void>).catch === "function") {
          (result as Promise<void>).catch(logListenerFailure);
        }
      } catch (error) {
        logListenerFailure(error);
      }
    }
  };

  const open = async (entry: Entry) => {
    try {
      const { data } = await client.auth.getSession();
      await client.realtime.setAuth(data.session?.access_token ?? null);
    } catch {
      // the channel join reports its own failure; a stale token only delays signals
    }
    if (entries.get(entry.topic) !== entry || entry.released || entry.channel) return;
    const channel = client.channel(entry.topic, { config: { private: true } });
    entry.channel = channel;
    channel.on("broadcast", { event: SIGNAL_EVENT }, (message) => {
      if (entry.channel !== channel) return;
      const payload = message?.payload;
      deliver(entry, payload && typeof payload === "object" ? (payload as SignalPayload) : {});
    });
    channel.subscribe((status) => {
      if (entry.channel !== channel) return;
      if (status === "SUBSCRIBED") {
        if (entry.lost) {
          entry.lost = false;
          deliver(entry, { resync: true });
        }
      } else if (status === "CHANNEL_ERROR" || status === "TIMED_OUT" || status === "CLOSED") {
        entry.lost = true;
      }
    });
  };

  const release = (entry: Entry) => {
    const channel = entry.channel;
    entry.channel = null;
    entry.released = true;
    if (channel) removeChannel(channel);
  };

  const reopen = (entry: Entry) => {
    entry.released = false;
    entry.lost = true;
    void open(entry);
  };

  const onHiddenTimeout = () => {
    hiddenTimer = undefined;
    pageReleased = true;
    for (const entry of entries.values()) {
      if (entry.keepAlive === 0 && !entry.released) release(entry);
    }
  };

  const onVisibilityChange = () => {
    if (!doc) return;
    if (doc.visibilityState === "hidden") {
      if (hiddenTimer === undefined) hiddenTimer = setTimeout(onHiddenTimeout, HIDDEN_RELEASE_MS);
      return;
    }
    if (hiddenTimer !== undefined) clearTimeout(hiddenTimer);
    hiddenTimer = undefined;
    if (!pageReleased) return;
    pageReleased = false;
    for (const entry of entries.values()) {
      if (entry.released) reopen(entry);
    }
  };

  doc?.addEventListener("visibilitychange", onVisibilityChange);

  const unsubscribe = (entry: Entry, sub: Subscription) => {
    if (!entry.subs.delete(sub)) return;
    if (sub.keepAlive) entry.keepAlive -= 1;
    if (entries.get(entry.topic) !== entry) return;
    if (entry.subs.size === 0) {
      entries.delete(entry.topic);
      const channel = entry.channel;
      entry.channel = null;
      if (channel) removeChannel(channel);
    } else if (pageReleased && entry.keepAlive === 0 && !entry.released) {
      release(entry);
    }
  };

  return {
    subscribe(topic, listener, keepAlive = false) {
      let entry = entries.get(topic);
      if (!entry) {
        entry = { topic, subs: new Set(), keepAlive: 0, channel: null, released: false, lost: false };
        entries.set(topic, entry);
        if (pageReleased && !keepAlive) entry.released = true;
        else void open(entry);
      }
      const sub: Subscription = { listener, keepAlive };
      entry.subs.add(sub);
      if (keepAlive) {
        entry.keepAlive += 1;
        if (entry.released) reopen(entry);
      }
      const owner = entry;
      return () => unsubscribe(owner, sub);
    },
    openTopics() {
      return [...entries.values()].filter((e) => e.channel).map((e) => e.topic);
    },
    dispose() {
      doc?.removeEventListener("visibilitychange", onVisibilityChange);
      if (hiddenTimer !== undefined) clearTimeout(hiddenTimer);
      hiddenTimer = undefined;
      for (const entry of entries.values()) {
        const channel = entry.channel;
        entry.channel = null;
        if (channel) removeChannel(channel);
      }
      entries.clear();
    },
  };
}

const defaultManager = createSignalManager(
  supabase as unknown as SignalClient,
  typeof document !== "undefined" ? document : undefined,
);

export function subscribeSignal(topic: string, listener: SignalListener, keepAlive = false): () => void {
  return defaultManager.subscribe(topic, listener, keepAlive);
}

/**
 * What a payload says about one table: undefined when the table did not change, null when it
 * changed but the rows are unknown (or everything must be assumed changed), else the row ids.
 */
export function signalTables(payload: SignalPayload | null | undefined, table: string): string[] | null | undefined {
  if (!payload || typeof payload !== "object") return undefined;
  if (payload.resync) return null;
  const tables = payload.tables;
  if (!tables || typeof tables !== "object" || !(table in tables)) return undefined;
  const value = tables[table];
  if (!Array.isArray(value)) return null;
  return value.map((id) => String(id));
}

type Topic = string | null | undefined | false;

/** Listens to one or more topics while the calling component is mounted. */
export function useRealtimeSignals(
  topics: Topic | readonly Topic[],
  handler: (payload: SignalPayload, topic: string) => void,
  keepAlive = false,
): void {
  const handlerRef = useRef(handler);
  handlerRef.current = handler;
  const list = (Array.isArray(topics) ? topics : [topics]).filter((t): t is string => typeof t === "string" && !!t);
  const joined = [...new Set(list)].join("\n");
  useEffect(() => {
    if (!joined) return;
    const offs = joined
      .split("\n")
      .map((topic) => subscribeSignal(topic, (payload) => handlerRef.current(payload, topic), keepAlive));
    return () => offs.forEach((off) => off());
  }, [joined, keepAlive]);
}

type MaybeId = string | null | undefined;

export const salesTopic = (businessId: MaybeId) => (businessId ? `biz:${businessId}:sales` : undefined);
export const storeTopic = (storeId: MaybeId) => (storeId ? `store:${storeId}` : undefined);
export const catalogTopic = (businessId: MaybeId) => (businessId ? `biz:${businessId}:catalog` : undefined);
export const kitchenTopic = (businessId: MaybeId) => (businessId ? `biz:${businessId}:kitchen` : undefined);
export const userTopic = (userId: MaybeId) => (userId ? `user:${userId}` : undefined);
export const supportTopic = (threadId: MaybeId) => (threadId ? `support:${threadId}` : undefined);
export const supportInboxTopic = "platform:support_inbox";
export const flagsTopic = "platform:flags";
