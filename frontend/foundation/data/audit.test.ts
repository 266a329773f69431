import { listAuditLogs, logAudit } from "./audit";

const state = vi.hoisted(() => ({
  session: null as null | { user: { id: string } },
  calls: [] as Array<[string, unknown[]]>,
  results: [] as Array<{ data: unknown; error: unknown; count?: number }>,
}));

vi.mock("./client", () => {
  // A chainable stand-in for the query builder that records each call and resolves to the next result.
  const builder = (table: string): unknown => {
    const record = (name: string) => (...args: unknown[]) => {
      state.calls.push([name, args]);
      return proxy;
    };
    const proxy: Record<string, unknown> = {
      then: (resolve: (v: unknown) => void, reject: (e: unknown) => void) =>
        Promise.resolve(state.results.shift() ?? { data: null, error: null }).then(resolve, reject),
    };
    for (const name of ["select", "eq", "or", "order", "range", "insert", "maybeSingle"]) proxy[name] = record(name);
    state.calls.push(["from", [table]]);
    return proxy;
  };
  const supabase = {
    auth: { getSession: async () => ({ data: { session: state.session } }) },
    from: builder,
  };
  return { supabase, customSupabaseClient: supabase };
});

beforeEach(() => {
  state.session = { user: { id: "u1" } };
  state.calls = [];
  state.results = [];
});
afterEach(() => vi.restoreAllMocks());

const callsOf = (name: string) => state.calls.filter(([n]) => n === name).map(([, args]) => args);

describe("logAudit", () => {
  it("does nothing without a signed-in user", async () => {
    state.session = null;
    await logAudit("delete", "invoice", "i1");
    expect(state.calls).toEqual([]);
  });

  it("writes the row with the profile's business and no address when no IP echo is configured", async () => {
    const fetchSpy = vi.spyOn(globalThis, "fetch");
    state.results.push({ data: { business_id: "b9" }, error: null }, { data: null, error: null });
    await logAudit("update", "product", "p1", { field: "price" });
    expect(fetchSpy).not.toHaveBeenCalled();
    expect(callsOf("insert")[0][0]).toEqual({
      user_id: "u1",
      business_id: "b9",
      action: "update",
      resource: "product",
      resource_id: "p1",
      details: { field: "price" },
      ip_address: null,
      created_at: expect.stringMatching(/^\d{4}-\d\d-\d\dT/),
    });
  });

  it("logs a failed insert instead of throwing", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    state.results.push({ data: null, error: { message: "denied" } });
    await expect(logAudit("create", "invoice", "i1", null, "b1")).resolves.toBeUndefined();
    expect(callsOf("select")).toEqual([]);
    expect(error).toHaveBeenCalledWith("Audit Log Error:", { message: "denied" });
  });
});

describe("listAuditLogs", () => {
  it("filters, pages and shapes the rows", async () => {
    state.results.push({
      data: [
        { id: "a1", resource: "invoice", admin_users: { full_name: "Ana", email: "ana@x" } },
        { id: "a2", resource: "product", admin_users: null },
      ],
      error: null,
      count: 42,
    });
    const result = await listAuditLogs("b1", { page: 3, limit: 10, search: "50%,(x)", action: "delete" });
    expect(callsOf("select")[0]).toEqual(["*, admin_users:user_id(full_name, email)", { count: "exact" }]);
    expect(callsOf("or")[0]).toEqual(["action.ilike.%50x%,resource.ilike.%50x%"]);
    expect(callsOf("eq")).toEqual([["business_id", "b1"], ["action", "delete"]]);
    expect(callsOf("order")[0]).toEqual(["created_at", { ascending: false }]);
    expect(callsOf("range")[0]).toEqual([20, 29]);
    expect(result.count).toBe(42);
    expect(result.data.map((r) => [r.id, r.resource_type, r.user.full_name])).toEqual([
      ["a1", "invoice", "Ana"],
      ["a2", "product", "System"],
    ]);
  });

  it("falls back to the plain select when the user relation is missing", async () => {
    state.results.push(
      { data: null, error: { code: "PGRST200", message: "Could not find a relationship between 'audit_logs' and 'admin_users'" } },
      { data: [{ id: "a1", resource: "invoice" }], error: null, count: 1 },
    );
    const result = await listAuditLogs("b1");
    expect(callsOf("select").map((args) => args[0])).toEqual(["*, admin_users:user_id(full_name, email)", "*"]);
    expect(result.error).toBeNull();
    expect(result.data[0].user.full_name).toBe("System");
  });

  it("returns other failures as an error result", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    state.results.push({ data: null, error: { code: "42501", message: "permission denied" } });
    const result = await listAuditLogs("b1");
    expect(result).toEqual({ data: [], count: 0, error: "permission denied" });
    expect(callsOf("select")).toHaveLength(1);
  });
});
