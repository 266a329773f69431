// A scriptable stand-in for the back-end client, for the session tests. Each test sets the answers
// it needs; every call is a spy.
import { vi } from "vitest";
import type { Session } from "./types";

type Answer = { data?: unknown; error?: unknown };
type AnswerFn = (args?: unknown) => Answer | Promise<Answer>;

/** A query builder: every filter returns itself, awaiting it gives the answer. */
function query(answer: AnswerFn, args?: unknown): unknown {
  const run = () => Promise.resolve(answer(args)).then((a) => ({ data: a.data ?? null, error: a.error ?? null }));
  const builder: Record<string, unknown> = {};
  const proxy: unknown = new Proxy(builder, {
    get: (_t, prop) => {
      if (prop === "then") return (ok: (v: unknown) => unknown, bad?: (e: unknown) => unknown) => run().then(ok, bad);
      if (prop === "catch") return (bad: (e: unknown) => unknown) => run().catch(bad);
      return () => proxy;
    },
  });
  return proxy;
}

export function jwt(claims: Record<string, unknown>): string {
  const b64 = (o: unknown) => btoa(JSON.stringify(o)).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
  return `${b64({ alg: "HS256" })}.${b64(claims)}.sig`;
}

export function makeSession(userId = "u1", extra: Partial<Session> = {}, claims: Record<string, unknown> = {}): Session {
  return {
    access_token: jwt({ sub: userId, ...claims }),
    refresh_token: "refresh",
    expires_in: 3600,
    expires_at: Math.floor(Date.now() / 1000) + 3600,
    token_type: "bearer",
    user: { id: userId, email: `${userId}@example.test`, email_confirmed_at: "2026-01-01T00:00:00Z", app_metadata: {}, user_metadata: {}, aud: "authenticated", created_at: "" },
    ...extra,
  } as Session;
}

function createFake() {
  // Every spy with its default answer, so a reset also undoes a test's own answers.
  const spies: Array<[ReturnType<typeof vi.fn>, (...args: never[]) => unknown]> = [];
  const spy = <F extends (...args: never[]) => unknown>(impl: F) => {
    const fn = vi.fn(impl);
    spies.push([fn as unknown as ReturnType<typeof vi.fn>, impl]);
    return fn;
  };
  const listeners = new Set<(event: string, session: Session | null) => void>();
  const answers = {
    rpc: {} as Record<string, AnswerFn>,
    table: {} as Record<string, AnswerFn>,
    fn: {} as Record<string, AnswerFn>,
  };
  const state = { session: null as Session | null };

  const auth = {
    getSession: spy(async (): Promise<Answer & { data: { session: Session | null } }> => ({ data: { session: state.session }, error: null })),
    getUser: spy(async (): Promise<Answer> => ({ data: { user: state.session?.user ?? null }, error: null })),
    onAuthStateChange: spy((cb: (event: string, session: Session | null) => void) => {
      listeners.add(cb);
      return { data: { subscription: { unsubscribe: () => listeners.delete(cb) } } };
    }),
    signOut: spy(async (_opts?: unknown): Promise<Answer> => {
      state.session = null;
      return { error: null };
    }),
    signInWithPassword: spy(async (_creds: unknown): Promise<Answer> => ({ data: { session: state.session, user: state.session?.user ?? null }, error: null })),
    signUp: spy(async (_creds: unknown): Promise<Answer> => ({ data: { user: null, session: null }, error: null })),
    setSession: spy(async (_tokens: unknown): Promise<Answer> => ({ data: { session: state.session }, error: null })),
    refreshSession: spy(async (): Promise<Answer> => ({ data: { session: state.session }, error: null })),
    updateUser: spy(async (_attrs: unknown): Promise<Answer> => ({ data: {}, error: null })),
    resend: spy(async (_args: unknown): Promise<Answer> => ({ error: null })),
    mfa: {
      getAuthenticatorAssuranceLevel: spy(async (): Promise<Answer> => ({ data: { currentLevel: "aal1", nextLevel: "aal1" }, error: null })),
      listFactors: spy(async (): Promise<Answer> => ({ data: { all: [], totp: [{ id: "f1" }] }, error: null })),
      challenge: spy(async (_a: unknown): Promise<Answer> => ({ data: { id: "c1" }, error: null })),
      verify: spy(async (_a: unknown): Promise<Answer> => ({ data: {}, error: null })),
      challengeAndVerify: spy(async (_a: unknown): Promise<Answer> => ({ data: {}, error: null })),
      enroll: spy(async (_a: unknown): Promise<Answer> => ({ data: null, error: null })),
      unenroll: spy(async (_a: unknown): Promise<Answer> => ({ data: {}, error: null })),
    },
  };

  const client = {
    auth,
    rpc: spy((name: string, args?: unknown) => query(answers.rpc[name] ?? (() => ({ data: null })), args)),
    from: spy((table: string) => query(answers.table[table] ?? (() => ({ data: null })))),
    functions: {
      invoke: spy(async (name: string, opts?: { body?: unknown }) => {
        const a = await (answers.fn[name] ?? (() => ({ data: null })))(opts?.body);
        return { data: a.data ?? null, error: a.error ?? null };
      }),
    },
    removeAllChannels: spy(async () => []),
  };

  return {
    client,
    auth,
    answers,
    state,
    emit: (event: string, session: Session | null) => listeners.forEach((l) => l(event, session)),
    reset() {
      answers.rpc = {};
      answers.table = {};
      answers.fn = {};
      state.session = null;
      listeners.clear();
      for (const [fn, impl] of spies) fn.mockReset().mockImplementation(impl as never);
    },
  };
}

export const fake = createFake();
