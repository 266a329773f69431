// A stand-in for the back-end client for this room's tests: every table query and procedure call
// is recorded with its chain of filters, and answered by the test's handler.
import { vi } from "vitest";

export type Op = [method: string, args: unknown[]];
export interface Call {
  table?: string;
  rpc?: string;
  args?: unknown;
  ops: Op[];
}
type Answer = { data?: unknown; error?: unknown; count?: number };
type Handler = (call: Call) => Answer | Promise<Answer>;

function builder(call: Call, answer: Handler): unknown {
  const run = () => Promise.resolve(answer(call)).then((a) => ({ data: a.data ?? null, error: a.error ?? null, count: a.count ?? null }));
  const proxy: unknown = new Proxy(
    {},
    {
      get: (_t, prop) => {
        if (prop === "then") return (ok: (v: unknown) => unknown, bad?: (e: unknown) => unknown) => run().then(ok, bad);
        if (prop === "catch") return (bad: (e: unknown) => unknown) => run().catch(bad);
        return (...args: unknown[]) => {
          call.ops.push([String(prop), args]);
          return proxy;
        };
      },
    },
  );
  return proxy;
}

export function createBackend() {
  const calls: Call[] = [];
  const handlers = { table: {} as Record<string, Handler>, rpc: {} as Record<string, Handler> };
  const client = {
    from: vi.fn((table: string) => {
      const call: Call = { table, ops: [] };
      calls.push(call);
      return builder(call, (c) => (handlers.table[table] ?? (() => ({ data: null })))(c));
    }),
    rpc: vi.fn((name: string, args?: unknown) => {
      const call: Call = { rpc: name, args, ops: [] };
      calls.push(call);
      return builder(call, (c) => (handlers.rpc[name] ?? (() => ({ data: null })))(c));
    }),
    functions: { invoke: vi.fn(async (_name: string, _opts?: unknown) => ({ data: {}, error: null })) },
    auth: { getSession: async () => ({ data: { session: null } }) },
  };
  return {
    client,
    calls,
    handlers,
    /** The first argument of an operation of a recorded call ("insert", "update", "eq" …). */
    op: (call: Call | undefined, method: string) => call?.ops.filter(([m]) => m === method).map(([, a]) => a),
    reset() {
      calls.length = 0;
      handlers.table = {};
      handlers.rpc = {};
      client.from.mockClear();
      client.rpc.mockClear();
      client.functions.invoke.mockClear();
    },
  };
}

export const backend = createBackend();
