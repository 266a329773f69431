import { taxSystemById } from "./catalogue";
import { suggestTaxRate } from "./suggest";

const india = taxSystemById("india_gst");

describe("suggestTaxRate", () => {
  it.each([
    // name, description, system, rate, label, confidence
    ["Paracetamol tablets", "", "india_gst", 0, "Exempt (0%)", "high"],
    ["Android tablet device", "", "india_gst", 0, "Exempt (0%)", "high"], // essential list is tested first
    ["Gold jewellery ring", "", "india_gst", 28, "Luxury (28%)", "high"],
    ["Coffee beans", "", "india_gst", 5, "Essential Items (5%)", "medium"],
    ["Coffee beans", "", "uk_vat", 5, "Reduced rate (5%)", "medium"],
    ["Office chair", "ergonomic", "india_gst", 18, "Standard (18%)", "medium"],
    ["Leather shoes", "", "india_gst", 5, "Essential Items (5%)", "medium"],
    ["Widget", "blue", "india_gst", 18, "Default (18%)", "low"],
    ["Red wine", "", "uk_vat", 20, "Luxury (20%)", "high"], // no luxury category: the default rate
    ["Bread", "", "brazil_vat", 0, "Exempt (0%)", "high"], // no zero-rated category
    ["Whiskey", "", "brazil_vat", 25, "Luxury (25%+)", "high"],
    ["Beer", "", "none", 0, "No Tax", "high"],
  ])("%j %j under %s → %d %s", (name, description, id, rate, label, confidence) => {
    expect(suggestTaxRate(name, description, taxSystemById(id))).toMatchObject({ rate, label, confidence });
  });

  it.each(["Carrot cake", "Birthday card", "Steak sandwich platter", "Bicycle pedal"])(
    "does not match words inside other words: %s",
    (name) => {
      const s = suggestTaxRate(name, "", india);
      expect(s.basis).not.toBe("Luxury / sin goods category");
      expect(s.basis).not.toBe("Essential / zero-rated item");
    },
  );

  it("reads the description too", () => {
    expect(suggestTaxRate("Item 42", "Imported CIGARETTES", india).rate).toBe(28);
  });
});
