// CODE128 (code set B) as a row of modules, for drawing barcodes on screen and on paper.

// Bar and space widths of symbols 0 to 106; 104 starts code set B, 106 stops.
const PATTERNS = (
  "212222 222122 222221 121223 121322 131222 122213 122312 132212 221213 221312 231212 112232 " +
  "122132 122231 113222 123122 123221 223211 221132 221231 213212 223112 312131 311222 321122 " +
  "321221 312212 322112 322211 212123 212321 232121 111323 131123 131321 112313 132113 132311 " +
  "211313 231113 231311 112133 112331 132131 113123 113321 133121 313121 211331 231131 213113 " +
  "213311 213131 311123 311321 331121 312113 312311 332111 314111 221411 431111 111224 111422 " +
  "121124 121421 141122 141221 112214 112412 122114 122411 142112 142211 241211 221114 413111 " +
  "241112 134111 111242 121142 121241 114212 124112 124211 411212 421112 421211 212141 214121 " +
  "412121 111143 111341 131141 114113 114311 411113 411311 113141 114131 311141 411131 211412 " +
  "211214 211232 2331112"
).split(" ");

const START_B = 104;
const STOP = 106;

/** The symbol values of `value` in code set B with check symbol, or null when it has other characters. */
export function code128Symbols(value: string): number[] | null {
  if (!value) return null;
  const symbols = [START_B];
  for (const ch of value) {
    const code = ch.charCodeAt(0);
    if (ch.length !== 1 || code < 32 || code > 126) return null;
    symbols.push(code - 32);
  }
  const check = symbols.reduce((sum, s, i) => sum + s * (i === 0 ? 1 : i), 0) % 103;
  symbols.push(check, STOP);
  return symbols;
}

/** Modules from left to right, true for a bar; null when the value cannot be encoded. */
export function code128Modules(value: string): boolean[] | null {
  const symbols = code128Symbols(value);
  if (!symbols) return null;
  const modules: boolean[] = [];
  for (const symbol of symbols) {
    const widths = PATTERNS[symbol];
    for (let i = 0; i < widths.length; i++) {
      for (let w = 0; w < Number(widths[i]); w++) modules.push(i % 2 === 0);
    }
  }
  return modules;
}
