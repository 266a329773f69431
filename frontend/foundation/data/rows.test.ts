import { escapeFilterText, fetchAllRows, type RangeableQuery } from "./rows";

function fakeTable(total: number, failAtOffset?: number) {
  const ranges: Array<[number, number]> = [];
  const build = (): RangeableQuery<number> => ({
    range: (from, to) => {
      ranges.push([from, to]);
      if (from === failAtOffset) return Promise.resolve({ data: null, error: new Error("page failed") });
      const rows = Array.from({ length: Math.max(0, Math.min(to, total - 1) - from + 1) }, (_, i) => from + i);
      return Promise.resolve({ data: rows, error: null });
    },
  });
  return { build, ranges };
}

describe("fetchAllRows", () => {
  it.each([
    [0, 1],
    [999, 1],
    [1000, 2],
    [1001, 2],
    [2500, 3],
  ])("%i rows take %i request(s)", async (total, requests) => {
    const { build, ranges } = fakeTable(total);
    const rows = await fetchAllRows(build);
    expect(rows).toHaveLength(total);
    expect(rows[total - 1]).toBe(total ? total - 1 : undefined);
    expect(ranges).toHaveLength(requests);
    expect(ranges[0]).toEqual([0, 999]);
    if (requests > 1) expect(ranges[1]).toEqual([1000, 1999]);
  });

  it("throws the error of a later page", async () => {
    const { build } = fakeTable(5000, 1000);
    await expect(fetchAllRows(build)).rejects.toThrow("page failed");
  });

  it("stops at maxRows", async () => {
    const { build, ranges } = fakeTable(10_000);
    const rows = await fetchAllRows(build, { pageSize: 100, maxRows: 250 });
    expect(rows).toHaveLength(300);
    expect(ranges.at(-1)).toEqual([200, 299]);
  });
});

describe("escapeFilterText", () => {
  it("removes the characters that break an or-filter", () => {
    expect(escapeFilterText("50% off, (big) sale")).toBe("50 off big sale");
    expect(escapeFilterText("O'Brien & Sons")).toBe("O'Brien & Sons");
  });
});
