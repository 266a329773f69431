// A stand-in for the back-end client: records each query and answers from a queue per table
// or procedure. An answer that is an Error is thrown, as a network failure would be.
export type Answer = { data?: unknown; error?: unknown } | Error;

export interface FakeBackend {
  calls: Array<{ table: string; ops: Array<[string, unknown[]]> }>;
  rpcs: Array<[string, unknown]>;
  answers: Record<string, Answer[]>;
  client: { from(table: string): unknown; rpc(name: string, args: unknown): Promise<unknown> };
  reset(): void;
}

export function createFakeBackend(): FakeBackend {
  const fake: FakeBackend = {
    calls: [],
    rpcs: [],
    answers: {},
    client: {
      from(table: string) {
        const call = { table, ops: [] as Array<[string, unknown[]]> };
        fake.calls.push(call);
        const settle = () => {
          const answer = fake.answers[table]?.shift() ?? { data: null, error: null };
          return answer instanceof Error ? Promise.reject(answer) : Promise.resolve({ data: null, error: null, ...answer });
        };
        const builder: Record<string, unknown> = {
          then: (ok: (v: unknown) => unknown, fail: (e: unknown) => unknown) => settle().then(ok, fail),
        };
        for (const op of ["select", "eq", "order", "insert", "maybeSingle"]) {
          builder[op] = (...args: unknown[]) => {
            call.ops.push([op, args]);
            return builder;
          };
        }
        return builder;
      },
      rpc(name: string, args: unknown) {
        fake.rpcs.push([name, args]);
        const answer = fake.answers[`rpc:${name}`]?.shift() ?? { data: null, error: null };
        return answer instanceof Error ? Promise.reject(answer) : Promise.resolve({ data: null, error: null, ...answer });
      },
    },
    reset() {
      fake.calls.length = 0;
      fake.rpcs.length = 0;
      fake.answers = {};
    },
  };
  return fake;
}
