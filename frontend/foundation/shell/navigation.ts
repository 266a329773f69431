// The signed-in shell's navigation: groups, labels and which module key each path needs.
import { NAV_GROUP_KEYS, type NavConfig, type NavGroupKey } from "../business";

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
  items: paths.map((path) => ({ path, label: NAV_LABELS[path] ?? path })),
});

export const GROUP_TITLES: Record<NavGroupKey, string> = {
  overview: "Overview",
  commerce: "Commerce",
  operations: "Operations",
  finance: "Finance",
  relationships: "Relationships",
  compliance: "Compliance",
};

/** Whether a path is shown under an allowed-module list (null shows everything). */
export function pathAllowed(path: string, allowed: string[] | null): boolean {
  if (allowed === null || ALWAYS_VISIBLE.includes(path)) return true;
  const key = PATH_MODULE_KEYS[path];
  return !!key && allowed.includes(key);
}

/**
 * The sidebar: the business type's groups (the dashboard first under "Overview"), then
 * "Workspace" and, for the platform administrator, "Admin"; entries the modules do not allow
 * are dropped, and so are groups left empty.
 */
export function sidebarGroups(nav: NavConfig, allowed: string[] | null, role: string | null | undefined): NavGroup[] {
  const groups = NAV_GROUP_KEYS.map((key) => group(GROUP_TITLES[key], key === "overview" ? ["/", ...nav.overview] : nav[key]));
  groups.push(group("Workspace", ["/team", "/integrations"]));
  if (role === "super_admin") groups.push({ title: "Admin", items: [{ path: "/admin/super-admin", label: "Super Admin" }] });
  return groups
    .map((g) => ({ ...g, items: g.items.filter((i) => i.path.startsWith("/admin/") || pathAllowed(i.path, allowed)) }))
    .filter((g) => g.items.length > 0);
}

export const BOTTOM_BAR: NavItem[] = [
  { path: "/", label: "Home" },
  { path: "/pos", label: "POS" },
  { path: "/invoices", label: "Sales" },
  { path: "/inventory", label: "Stock" },
];

export function bottomBarItems(allowed: string[] | null): NavItem[] {
  return BOTTOM_BAR.filter((i) => pathAllowed(i.path, allowed)).slice(0, 4);
}

/** The "More" sheet of the bottom bar. */
export const MORE_SHEET: NavItem[] = [
  "/invoices", "/customers", "/payments", "/expenses", "/purchases", "/manufacturing", "/credit-notes", "/challans",
  "/accounting", "/tax", "/ledger", "/ageing", "/fixed-assets", "/loyalty", "/team", "/reports", "/compliance",
  "/integrations", "/settings", "/help",
].map((path) => ({ path, label: path === "/help" ? "Help & Support" : NAV_LABELS[path] }));

export function moreSheetItems(allowed: string[] | null): NavItem[] {
  return MORE_SHEET.filter((i) => pathAllowed(i.path, allowed));
}
