import { describe, expect, it } from "vitest";
import { composeNavigation } from "../business";
import { bottomBarItems, moreSheetItems, sidebarGroups } from "./navigation";

const paths = (groups: ReturnType<typeof sidebarGroups>) => Object.fromEntries(groups.map((g) => [g.title, g.items.map((i) => i.path)]));

describe("sidebar filtering", () => {
  const retail = composeNavigation("retail");

  it("an owner with every module sees the type's groups, then Workspace", () => {
    const groups = sidebarGroups(retail, null, "owner");
    expect(groups.map((g) => g.title)).toEqual(["Overview", "Commerce", "Operations", "Finance", "Relationships", "Compliance", "Workspace"]);
    expect(groups[0].items).toEqual([
      { path: "/", label: "Dashboard" },
      { path: "/reports", label: "Reports & Insights" },
    ]);
  });

  it.each([
    ["only the register", ["pos"], { Overview: ["/"], Commerce: ["/pos"], Workspace: ["/team", "/integrations"] }],
    [
      "assets and tax by their keys",
      ["assets", "tax"],
      { Overview: ["/"], Finance: ["/tax"], Compliance: ["/fixed-assets"], Workspace: ["/team", "/integrations"] },
    ],
    ["nothing", [], { Overview: ["/"], Workspace: ["/team", "/integrations"] }],
  ])("allowed %s", (_name, allowed, expected) => {
    expect(paths(sidebarGroups(retail, allowed, "owner"))).toEqual(expected);
  });

  it("kitchen paths share the kitchen key, dine-in the tables key, order intake the register's", () => {
    const groups = paths(sidebarGroups(composeNavigation("restaurant"), ["kitchen", "tables", "pos"], "owner"));
    expect(groups.Operations).toEqual(["/dine-in", "/order-intake", "/tables", "/kitchen", "/kitchen-board"]);
  });

  it("the platform administrator also gets Admin", () => {
    expect(sidebarGroups(retail, [], "super_admin").at(-1)).toEqual({ title: "Admin", items: [{ path: "/admin/super-admin", label: "Super Admin" }] });
  });

  it("bottom bar and More sheet follow the same modules", () => {
    expect(bottomBarItems(["inventory"]).map((i) => i.label)).toEqual(["Home", "Stock"]);
    expect(bottomBarItems(null).map((i) => i.label)).toEqual(["Home", "POS", "Sales", "Stock"]);
    expect(moreSheetItems(["ledger"]).map((i) => i.path)).toEqual(["/ledger", "/team", "/integrations", "/settings", "/help"]);
    expect(moreSheetItems(null)).toHaveLength(20);
  });
});
