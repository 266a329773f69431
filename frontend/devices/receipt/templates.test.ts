const answers = vi.hoisted(() => ({ next: null as unknown, calls: [] as Array<[string, unknown[]]> }));
vi.mock("../../foundation/data", () => {
  const builder: Record<string, unknown> = {};
  for (const op of ["select", "eq", "order"]) {
    builder[op] = (...args: unknown[]) => {
      answers.calls.push([op, args]);
      return builder;
    };
  }
  builder.then = (ok: (v: unknown) => unknown, fail: (e: unknown) => unknown) =>
    (answers.next instanceof Error ? Promise.reject(answers.next) : Promise.resolve(answers.next)).then(ok, fail);
  return { supabase: { from: (table: string) => (answers.calls.push(["from", [table]]), builder) } };
});

import {
  BUILTIN_RECEIPT_TEMPLATE,
  fetchThermalTemplates,
  pickReceiptTemplate,
  receiptPageStyle,
  toReceiptTemplate,
  type ReceiptTemplate,
} from "./templates";

describe("toReceiptTemplate", () => {
  it.each([
    ["layout width 58mm", { layout: { width: "58mm" }, paper_width: "80mm" }, "thermal_58"],
    ["paper width 58", { paper_width: 58 }, "thermal_58"],
    ["layout width 80mm", { layout: { width: "80mm" } }, "thermal_80"],
    ["no width", {}, "thermal_80"],
    ["no config at all", null, "thermal_80"],
  ])("%s", (_, config, type) => {
    expect(toReceiptTemplate({ template_config: config }).template_type).toBe(type);
  });

  it("takes its texts and switches from the row and defaults the rest", () => {
    const row = {
      id: "t1",
      template_name: "Shop",
      template_config: { qr_mode: "none", logo_url: "/logo.png", header_content: "Hi", footer_content: "Bye" },
      layout_config: { show_sku: false },
      is_default: true,
    };
    expect(toReceiptTemplate(row)).toEqual({
      id: "t1",
      template_name: "Shop",
      template_type: "thermal_80",
      qr_mode: "none",
      logo_url: "/logo.png",
      header_content: "Hi",
      footer_content: "Bye",
      layout_config: { show_sku: false },
      is_default: true,
    });
    expect(toReceiptTemplate({})).toMatchObject({ qr_mode: "auto", logo_url: null, layout_config: {}, is_default: false });
  });
});

describe("fetchThermalTemplates", () => {
  beforeEach(() => {
    answers.calls = [];
  });

  it("reads the thermal receipt rows", async () => {
    answers.next = { data: [{ id: "a", template_config: { paper_width: "58mm" } }], error: null };
    const list = await fetchThermalTemplates();
    expect(list.map((t) => [t.id, t.template_type])).toEqual([["a", "thermal_58"]]);
    expect(answers.calls).toContainEqual(["from", ["app_invoice_templates"]]);
    expect(answers.calls).toContainEqual(["eq", ["template_type", "thermal_receipt"]]);
  });

  it.each([
    ["an error answer", { data: null, error: { message: "denied" } }],
    ["a network failure", new Error("Failed to fetch")],
  ])("gives an empty list and logs on %s", async (_, answer) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    answers.next = answer;
    expect(await fetchThermalTemplates()).toEqual([]);
    expect(log).toHaveBeenCalledWith("Error fetching thermal templates:", expect.anything());
    log.mockRestore();
  });
});

describe("template choice and page style", () => {
  const t = (id: string, is_default = false) => ({ ...toReceiptTemplate({ id }), is_default }) as ReceiptTemplate;

  it.each([
    ["the default one", [t("a"), t("b", true)], "b"],
    ["else the first", [t("a"), t("b")], "a"],
  ])("picks %s", (_, list, id) => {
    expect(pickReceiptTemplate(list).id).toBe(id);
  });

  it("falls back to the built-in 80 mm template", () => {
    expect(pickReceiptTemplate([])).toBe(BUILTIN_RECEIPT_TEMPLATE);
    expect(pickReceiptTemplate(null)).toMatchObject({ template_type: "thermal_80", qr_mode: "auto", logo_url: null });
  });

  it.each([
    ["thermal_58", "@page{size:58mm auto;margin:0} body{margin:0}"],
    ["thermal_80", "@page{size:80mm auto;margin:0} body{margin:0}"],
  ] as const)("page style for %s", (type, style) => {
    expect(receiptPageStyle({ template_type: type })).toBe(style);
  });
});
