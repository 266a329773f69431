import { COUNTRY_TAX_SYSTEMS, TAX_SYSTEMS, listTaxSystems, taxSystemById, taxSystemForCountry } from "./catalogue";

describe("tax catalogue", () => {
  it("holds 24 distinct systems whose default rate, categories and components are consistent", () => {
    expect(new Set(TAX_SYSTEMS.map((s) => s.id)).size).toBe(24);
    for (const s of TAX_SYSTEMS) {
      expect(s.rates, s.id).toContain(s.defaultRate);
      for (const c of s.categories) if (s.id !== "brazil_vat") expect(s.rates, `${s.id}/${c.key}`).toContain(c.rate);
      const shares = s.components.reduce((sum, c) => sum + (c.split ?? 0), 0);
      if (s.components.every((c) => c.split !== undefined) && s.components.length) expect(shares, s.id).toBe(1);
    }
    // Every country maps to a system of the catalogue.
    for (const id of Object.values(COUNTRY_TAX_SYSTEMS)) expect(taxSystemById(id).id).toBe(id);
  });

  it("gives 'none' for unknown ids", () => {
    expect(taxSystemById("india_gst").shortName).toBe("GST");
    expect(taxSystemById("vat_mars").id).toBe("none");
    expect(taxSystemById(undefined).id).toBe("none");
  });

  it.each([
    ["India", "india_gst"],
    ["  india ", "india_gst"],
    ["in", "india_gst"],
    ["germany", "eu_vat"],
    ["CZECH REPUBLIC", "eu_vat"],
    ["united kingdom", "uk_vat"],
    ["uk", "uk_vat"],
    ["usa", "us_sales_tax"],
    ["united arab emirates", "gcc_vat"],
    ["SA", "gcc_vat"],
    ["ZA", "sa_vat"],
    ["south africa", "sa_vat"],
    ["sri lanka", "srilanka_vat"],
    ["Ghana", "none"],
    ["Atlantis", "none"],
    ["", "none"],
    [null, "none"],
  ])("country %j → %s", (country, id) => {
    expect(taxSystemForCountry(country).id).toBe(id);
  });

  it("lists every system once, sorted by name, with labels that tell same-named systems apart", () => {
    const list = listTaxSystems();
    expect(list.map((s) => s.id).sort()).toEqual(TAX_SYSTEMS.map((s) => s.id).sort());
    expect(new Set(list.map((s) => s.label)).size).toBe(24);
    const names = list.map((s) => s.name);
    expect(names).toEqual([...names].sort((a, b) => a.localeCompare(b, "en")));
    const label = (id: string) => list.find((s) => s.id === id)!.label;
    expect(label("uk_vat")).toBe("Value Added Tax (VAT) — UK VAT");
    expect(label("india_gst")).toBe("Goods & Services Tax (GST) — India GST");
    expect(label("us_sales_tax")).toBe("Sales Tax");
  });
});
