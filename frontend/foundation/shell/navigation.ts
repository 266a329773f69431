// The signed-in shell's navigation: groups, labels and which module key each path needs.
export interface NavItem {
  path: string;
  label: string;
}
export interface NavGroup {
  title: string;
  items: NavItem[];
}

export const ALWAYS_VISIBLE = ["/", "/team", "/settings", "/integrations", "/help", "/docs"];

export const PATH_MODULE_KEYS: Record<string, string> = {
  "/reports": "reports",
  "/pos": "pos",
  "/invoices": "invoices",
  "/payments": "payments",
  "/expenses": "expenses",
  "/inventory": "inventory",
  "/purchases": "purchases",
  "/manufacturing": "manufacturing",
  "/customers": "customers",
  "/credit-notes": "credit-notes",
  "/accounting": "accounting",
  "/tax": "tax",
  "/compliance": "compliance",
  "/fixed-assets": "assets",
  "/ledger": "ledger",
  "/challans": "challans",
  "/ageing": "ageing",
  "/sales-orders": "sales-orders",
  "/loyalty": "loyalty",
  "/dine-in": "tables",
  "/order-intake": "pos",
  "/tables": "tables",
  "/kitchen": "kitchen",
  "/kitchen-board": "kitchen",
  "/recipes": "recipes",
  "/reservations": "reservations",
  "/commission": "commission",
  "/memberships": "memberships",
  "/time-tracking": "time-tracking",
  "/client-portal": "client-portal",
  "/appointments": "appointments",
  "/repairs": "pos",
};

export const NAV_LABELS: Record<string, string> = {
  "/": "Dashboard",
  "/reports": "Reports & Insights",
  "/pos": "Point of Sale",
  "/invoices": "Invoices",
  "/payments": "Payments",
  "/expenses": "Expenses",
  "/inventory": "Inventory",
  "/purchases": "Purchases",
  "/manufacturing": "Manufacturing",
  "/customers": "Customers",
  "/credit-notes": "Credit Notes",
  "/accounting": "Accounting",
  "/tax": "Tax",
  "/compliance": "Compliance",
  "/fixed-assets": "Assets",
  "/ledger": "Ledger",
  "/sales-orders": "Sales Orders",
  "/challans": "Challans",
  "/ageing": "AR Ageing",
  "/loyalty": "Loyalty",
  "/dine-in": "Dine-in",
  "/order-intake": "Takeaway / Online",
  "/tables": "Table Management",
  "/kitchen": "Kitchen Orders (KOT)",
  "/kitchen-board": "Order Board (screen)",
  "/recipes": "Recipe Costing",
  "/reservations": "Reservations",
  "/appointments": "Appointments",
  "/repairs": "Repairs",
  "/commission": "Staff Commission",
  "/memberships": "Memberships",
  "/time-tracking": "Time Tracking",
  "/client-portal": "Client Portal",
  "/team": "Team & Staff",
  "/integrations": "Integrations",
  "/settings": "Settings",
};

const group = (title: string, paths: string[]): NavGroup => ({
  title,
  items: paths.map((path) => ({ path, label: NAV_LABELS[path] })),
});

// The general composition; business types reorder and trim it.
export const NAV_CONFIG: NavGroup[] = [
  group("Overview", ["/", "/reports"]),
  group("Commerce", ["/pos", "/invoices", "/sales-orders", "/payments", "/order-intake", "/dine-in", "/tables", "/kitchen", "/kitchen-board", "/repairs"]),
  group("Operations", ["/inventory", "/purchases", "/manufacturing", "/recipes", "/expenses", "/time-tracking", "/commission"]),
  group("Finance", ["/accounting", "/ledger", "/tax", "/credit-notes", "/challans", "/ageing", "/fixed-assets"]),
  group("Relationships", ["/customers", "/loyalty", "/memberships", "/appointments", "/reservations", "/client-portal"]),
  group("Compliance", ["/compliance"]),
];

export function visibleGroups(allowed: string[] | null, role: string | null | undefined): NavGroup[] {
  const keep = (item: NavItem) =>
    allowed === null || ALWAYS_VISIBLE.includes(item.path) || allowed.includes(PATH_MODULE_KEYS[item.path] ?? "");
  const groups = [...NAV_CONFIG, group("Workspace", ["/team", "/integrations"])];
  if (role === "super_admin") groups.push({ title: "Admin", items: [{ path: "/admin/super-admin", label: "Super Admin" }] });
  return groups.map((g) => ({ ...g, items: g.items.filter(keep) })).filter((g) => g.items.length > 0);
}

export const BOTTOM_BAR: NavItem[] = [
  { path: "/", label: "Home" },
  { path: "/pos", label: "POS" },
  { path: "/invoices", label: "Sales" },
  { path: "/inventory", label: "Stock" },
];

export function bottomBarItems(allowed: string[] | null): NavItem[] {
  return BOTTOM_BAR.filter(
    (i) => allowed === null || ALWAYS_VISIBLE.includes(i.path) || allowed.includes(PATH_MODULE_KEYS[i.path] ?? ""),
  ).slice(0, 4);
}
