// Helpers for table reads: safe text inside "or" filters, and reading past the row limit.

/** Strips the characters that would break out of an `or(...ilike...)` filter. */
export function escapeFilterText(text: string): string {
  return text.replace(/[%,()]/g, "");
}

interface RangeResult<T> {
  data: T[] | null;
  error: unknown;
}

/** Any query builder that can be narrowed to a row range and awaited. */
export interface RangeableQuery<T> {
  range(from: number, to: number): PromiseLike<RangeResult<T>>;
}

export interface FetchAllRowsOptions {
  pageSize?: number;
  maxRows?: number;
}

/**
 * Reads every row of a query page by page. `build` must return a fresh query each time (a
 * builder can be awaited once). Stops at an empty or short page, or at `maxRows`.
 */
export async function fetchAllRows<T>(
  build: () => RangeableQuery<T>,
  { pageSize = 1000, maxRows = 200_000 }: FetchAllRowsOptions = {},
): Promise<T[]> {
  const rows: T[] = [];
  for (let offset = 0; offset < maxRows; offset += pageSize) {
    const { data, error } = await build().range(offset, offset + pageSize - 1);
    if (error) throw error;
    if (!data || data.length === 0) break;
    rows.push(...data);
    if (data.length < pageSize) break;
  }
  return rows;
}
