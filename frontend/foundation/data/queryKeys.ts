// One factory for every shared query key. Invalidation matches by prefix, so the "all" key of a
// family covers its lists and details. A missing store is written "all".

type Id = string | null | undefined;

const store = (s: Id): string => s || "all";

export const queryKeys = {
  auth: (userId: Id) => ["auth", userId] as const,
  featureFlags: () => ["feature-flags"] as const,
  notifications: (userId: Id) => ["notifications", userId] as const,

  invoices: {
    all: (b: string) => ["invoices", b] as const,
    list: (b: string, s?: Id) => ["invoices", b, store(s)] as const,
    counts: (b: string, s?: Id) => ["invoice-counts", b, store(s)] as const,
    detail: (b: string, id: string) => ["invoices", b, "detail", id] as const,
  },
  customers: {
    all: (b: string) => ["customers", b] as const,
    list: (b: string, s?: Id) => ["customers", b, store(s)] as const,
    detail: (b: string, id: string) => ["customers", b, "detail", id] as const,
  },
  products: {
    all: (b: string) => ["products", b] as const,
    list: (b: string, s?: Id) => ["products", b, store(s)] as const,
    detail: (b: string, id: string) => ["products", b, "detail", id] as const,
    count: (b: string) => ["products", b, "count"] as const,
    search: (b: string, s: Id, term: string) => ["products", b, "search", store(s), term] as const,
  },
  expenses: {
    all: (b: string) => ["expenses", b] as const,
    list: (b: string, s?: Id) => ["expenses", b, store(s)] as const,
    categories: (b: string) => ["expense-categories", b] as const,
  },
  payments: {
    all: (b: string) => ["payments", b] as const,
    list: (b: string, s?: Id) => ["payments", b, store(s)] as const,
  },
  dashboard: {
    all: (b: string) => ["dashboard", b] as const,
    kpis: (b: string, s?: Id) => ["dashboard", b, "kpis", store(s)] as const,
    revenue: (b: string, s?: Id) => ["dashboard", b, "revenue", store(s)] as const,
  },
  purchaseOrders: {
    all: (b: string) => ["purchase-orders", b] as const,
    list: (b: string, s?: Id) => ["purchase-orders", b, store(s)] as const,
  },
  suppliers: {
    all: (b: string) => ["suppliers", b] as const,
    list: (b: string) => ["suppliers", b, "list"] as const,
  },
  categories: {
    all: (b: string) => ["categories", b] as const,
  },
  taxConfig: {
    all: (b: string) => ["tax-config", b] as const,
  },
  staff: {
    all: (b: string) => ["staff", b] as const,
    list: (b: string) => ["staff", b, "list"] as const,
    leaderboard: (b: string) => ["staff", b, "leaderboard"] as const,
  },
  reports: {
    all: (b: string) => ["reports", b] as const,
    health: (b: string) => ["reports", b, "health"] as const,
    intelligence: (b: string) => ["reports", b, "intelligence"] as const,
    predictions: (b: string) => ["reports", b, "predictions"] as const,
    insights: (b: string) => ["reports", b, "insights"] as const,
    birthdays: (b: string) => ["reports", b, "birthdays"] as const,
  },
  permissions: {
    all: (b: string) => ["permissions", b] as const,
    check: (b: string, permission: string) => ["permissions", b, permission] as const,
  },
  invoiceTemplates: {
    all: (b: string) => ["invoice-templates", b] as const,
    detail: (b: string, id: string) => ["invoice-templates", b, id] as const,
  },
} as const;

export type QueryKeys = typeof queryKeys;
