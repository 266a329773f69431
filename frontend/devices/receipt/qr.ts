// QR codes (byte mode, error correction level M, versions 1 to 10) as a square of modules, for
// the links drawn on receipts and documents.

interface VersionInfo {
  /** Error-correction codewords per block. */
  ec: number;
  /** Data codewords of each block. */
  blocks: number[];
  /** Centres of the alignment patterns on each axis. */
  align: number[];
}

const rep = (count: number, size: number) => Array<number>(count).fill(size);

const VERSIONS: VersionInfo[] = [
  { ec: 10, blocks: [16], align: [] },
  { ec: 16, blocks: [28], align: [6, 18] },
  { ec: 26, blocks: [44], align: [6, 22] },
  { ec: 18, blocks: rep(2, 32), align: [6, 26] },
  { ec: 24, blocks: rep(2, 43), align: [6, 30] },
  { ec: 16, blocks: rep(4, 27), align: [6, 34] },
  { ec: 18, blocks: rep(4, 31), align: [6, 22, 38] },
  { ec: 22, blocks: [...rep(2, 38), ...rep(2, 39)], align: [6, 24, 42] },
  { ec: 22, blocks: [...rep(3, 36), ...rep(2, 37)], align: [6, 26, 46] },
  { ec: 26, blocks: [...rep(4, 43), 44], align: [6, 28, 50] },
];

/** Format bits of level M. */
const LEVEL_M = 0;

// Arithmetic in GF(256) over x^8 + x^4 + x^3 + x^2 + 1.
const EXP = new Uint8Array(512);
const LOG = new Uint8Array(256);
{
  let x = 1;
  for (let i = 0; i < 255; i++) {
    EXP[i] = x;
    LOG[x] = i;
    x <<= 1;
    if (x & 0x100) x ^= 0x11d;
  }
  for (let i = 255; i < 512; i++) EXP[i] = EXP[i - 255];
}

const mul = (a: number, b: number) => (a === 0 || b === 0 ? 0 : EXP[LOG[a] + LOG[b]]);

function generator(degree: number): number[] {
  let poly = [1];
  for (let i = 0; i < degree; i++) {
    const next = new Array<number>(poly.length + 1).fill(0);
    for (let j = 0; j < poly.length; j++) {
      next[j] ^= poly[j];
      next[j + 1] ^= mul(poly[j], EXP[i]);
    }
    poly = next;
  }
  return poly;
}

function errorCorrection(data: number[], degree: number): number[] {
  const gen = generator(degree);
  const rest = [...data, ...new Array<number>(degree).fill(0)];
  for (let i = 0; i < data.length; i++) {
    const factor = rest[i];
    if (factor === 0) continue;
    for (let j = 0; j < gen.length; j++) rest[i + j] ^= mul(gen[j], factor);
  }
  return rest.slice(data.length);
}

function dataCodewords(bytes: Uint8Array, version: number, capacity: number): number[] {
  const bits: number[] = [];
  const put = (value: number, length: number) => {
    for (let i = length - 1; i >= 0; i--) bits.push((value >>> i) & 1);
  };
  put(0b0100, 4);
  put(bytes.length, version < 10 ? 8 : 16);
  for (const b of bytes) put(b, 8);
  const room = capacity * 8;
  put(0, Math.min(4, room - bits.length));
  while (bits.length % 8) bits.push(0);
  const words: number[] = [];
  for (let i = 0; i < bits.length; i += 8) words.push(bits.slice(i, i + 8).reduce((v, b) => (v << 1) | b, 0));
  for (let pad = 0xec; words.length < capacity; pad ^= 0xec ^ 0x11) words.push(pad);
  return words;
}

function interleave(words: number[], info: VersionInfo): number[] {
  const blocks: number[][] = [];
  const ecBlocks: number[][] = [];
  let at = 0;
  for (const size of info.blocks) {
    const block = words.slice(at, at + size);
    at += size;
    blocks.push(block);
    ecBlocks.push(errorCorrection(block, info.ec));
  }
  const out: number[] = [];
  const longest = Math.max(...info.blocks);
  for (let i = 0; i < longest; i++) for (const block of blocks) if (i < block.length) out.push(block[i]);
  for (let i = 0; i < info.ec; i++) for (const block of ecBlocks) out.push(block[i]);
  return out;
}

const MASKS: Array<(x: number, y: number) => boolean> = [
  (x, y) => (x + y) % 2 === 0,
  (_, y) => y % 2 === 0,
  (x) => x % 3 === 0,
  (x, y) => (x + y) % 3 === 0,
  (x, y) => (Math.floor(x / 3) + Math.floor(y / 2)) % 2 === 0,
  (x, y) => ((x * y) % 2) + ((x * y) % 3) === 0,
  (x, y) => (((x * y) % 2) + ((x * y) % 3)) % 2 === 0,
  (x, y) => (((x + y) % 2) + ((x * y) % 3)) % 2 === 0,
];

class Grid {
  readonly size: number;
  readonly dark: boolean[][];
  readonly reserved: boolean[][];

  constructor(size: number) {
    this.size = size;
    this.dark = Array.from({ length: size }, () => new Array<boolean>(size).fill(false));
    this.reserved = Array.from({ length: size }, () => new Array<boolean>(size).fill(false));
  }

  /** Sets a function module at column x, row y. */
  fn(x: number, y: number, dark: boolean): void {
    this.dark[y][x] = dark;
    this.reserved[y][x] = true;
  }

  clone(): Grid {
    const copy = new Grid(this.size);
    for (let y = 0; y < this.size; y++) {
      copy.dark[y] = [...this.dark[y]];
      copy.reserved[y] = [...this.reserved[y]];
    }
    return copy;
  }
}

function drawFunctionPatterns(grid: Grid, version: number, info: VersionInfo): void {
  const size = grid.size;
  for (let i = 0; i < size; i++) {
    grid.fn(6, i, i % 2 === 0);
    grid.fn(i, 6, i % 2 === 0);
  }
  for (const [cx, cy] of [[3, 3], [size - 4, 3], [3, size - 4]]) {
    for (let dy = -4; dy <= 4; dy++) {
      for (let dx = -4; dx <= 4; dx++) {
        const x = cx + dx;
        const y = cy + dy;
        if (x < 0 || y < 0 || x >= size || y >= size) continue;
        const d = Math.max(Math.abs(dx), Math.abs(dy));
        grid.fn(x, y, d !== 2 && d !== 4);
      }
    }
  }
  const last = info.align.length - 1;
  info.align.forEach((cy, i) =>
    info.align.forEach((cx, j) => {
      if ((i === 0 && j === 0) || (i === 0 && j === last) || (i === last && j === 0)) return;
      for (let dy = -2; dy <= 2; dy++) {
        for (let dx = -2; dx <= 2; dx++) grid.fn(cx + dx, cy + dy, Math.max(Math.abs(dx), Math.abs(dy)) !== 1);
      }
    }),
  );
  drawFormatBits(grid, 0);
  if (version >= 7) {
    let rem = version;
    for (let i = 0; i < 12; i++) rem = (rem << 1) ^ ((rem >>> 11) * 0x1f25);
    const bits = (version << 12) | rem;
    for (let i = 0; i < 18; i++) {
      const dark = ((bits >>> i) & 1) === 1;
      const a = size - 11 + (i % 3);
      const b = Math.floor(i / 3);
      grid.fn(a, b, dark);
      grid.fn(b, a, dark);
    }
  }
}

function drawFormatBits(grid: Grid, mask: number): void {
  const data = (LEVEL_M << 3) | mask;
  let rem = data;
  for (let i = 0; i < 10; i++) rem = (rem << 1) ^ ((rem >>> 9) * 0x537);
  const bits = ((data << 10) | rem) ^ 0x5412;
  const bit = (i: number) => ((bits >>> i) & 1) === 1;
  const size = grid.size;
  for (let i = 0; i <= 5; i++) grid.fn(8, i, bit(i));
  grid.fn(8, 7, bit(6));
  grid.fn(8, 8, bit(7));
  grid.fn(7, 8, bit(8));
  for (let i = 9; i < 15; i++) grid.fn(14 - i, 8, bit(i));
  for (let i = 0; i < 8; i++) grid.fn(size - 1 - i, 8, bit(i));
  for (let i = 8; i < 15; i++) grid.fn(8, size - 15 + i, bit(i));
  grid.fn(8, size - 8, true);
}

function placeData(grid: Grid, codewords: number[]): void {
  const size = grid.size;
  let i = 0;
  for (let right = size - 1; right >= 1; right -= 2) {
    if (right === 6) right = 5;
    for (let vert = 0; vert < size; vert++) {
      for (let j = 0; j < 2; j++) {
        const x = right - j;
        const upward = ((right + 1) & 2) === 0;
        const y = upward ? size - 1 - vert : vert;
        if (grid.reserved[y][x]) continue;
        if (i < codewords.length * 8) grid.dark[y][x] = ((codewords[i >>> 3] >>> (7 - (i & 7))) & 1) === 1;
        i++;
      }
    }
  }
}

function applyMask(grid: Grid, mask: number): void {
  const test = MASKS[mask];
  for (let y = 0; y < grid.size; y++) {
    for (let x = 0; x < grid.size; x++) if (!grid.reserved[y][x] && test(x, y)) grid.dark[y][x] = !grid.dark[y][x];
  }
}

const FINDER_LIKE = [
  [true, false, true, true, true, false, true, false, false, false, false],
  [false, false, false, false, true, false, true, true, true, false, true],
];

function penalty(grid: Grid): number {
  const size = grid.size;
  const at = (x: number, y: number, column: boolean) => (column ? grid.dark[x][y] : grid.dark[y][x]);
  let score = 0;
  for (const column of [false, true]) {
    for (let y = 0; y < size; y++) {
      let run = 1;
      for (let x = 1; x <= size; x++) {
        if (x < size && at(x, y, column) === at(x - 1, y, column)) run++;
        else {
          if (run >= 5) score += run - 2;
          run = 1;
        }
      }
      for (let x = 0; x + 11 <= size; x++) {
        for (const pattern of FINDER_LIKE) if (pattern.every((d, k) => at(x + k, y, column) === d)) score += 40;
      }
    }
  }
  let dark = 0;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      if (grid.dark[y][x]) dark++;
      if (x + 1 < size && y + 1 < size) {
        const c = grid.dark[y][x];
        if (c === grid.dark[y][x + 1] && c === grid.dark[y + 1][x] && c === grid.dark[y + 1][x + 1]) score += 3;
      }
    }
  }
  const total = size * size;
  score += Math.floor(Math.abs(dark * 20 - total * 10) / total) * 10;
  return score;
}

/** The smallest version that holds `length` bytes, or 0 when none does. */
function versionFor(length: number): number {
  for (let v = 1; v <= VERSIONS.length; v++) {
    const capacity = VERSIONS[v - 1].blocks.reduce((a, b) => a + b, 0);
    const needed = Math.ceil((4 + (v < 10 ? 8 : 16) + length * 8) / 8);
    if (needed <= capacity) return v;
  }
  return 0;
}

/**
 * The modules of a QR code for `text` (rows of columns, true for dark), without the quiet zone;
 * null when the text is too long for the versions drawn here.
 */
export function qrModules(text: string, forceMask?: number): boolean[][] | null {
  const bytes = new TextEncoder().encode(text);
  const version = versionFor(bytes.length);
  if (!version) return null;
  const info = VERSIONS[version - 1];
  const capacity = info.blocks.reduce((a, b) => a + b, 0);
  const codewords = interleave(dataCodewords(bytes, version, capacity), info);

  const base = new Grid(17 + version * 4);
  drawFunctionPatterns(base, version, info);
  placeData(base, codewords);

  let best: Grid | null = null;
  let bestScore = Infinity;
  const masks = forceMask === undefined ? [0, 1, 2, 3, 4, 5, 6, 7] : [forceMask];
  for (const mask of masks) {
    const grid = base.clone();
    applyMask(grid, mask);
    drawFormatBits(grid, mask);
    const score = masks.length === 1 ? 0 : penalty(grid);
    if (score < bestScore) {
      best = grid;
      bestScore = score;
    }
  }
  return best!.dark;
}
