// Text → printer bytes. Receipts are printed in code page 437 (the printer is switched to it by
// every stream this module builds), so each character of a text becomes exactly one byte.

/** Characters of bytes 128…255 in code page 437, in byte order. */
const CP437_HIGH =
  "\u00C7\u00FC\u00E9\u00E2\u00E4\u00E0\u00E5\u00E7\u00EA\u00EB\u00E8\u00EF\u00EE\u00EC\u00C4\u00C5" +
  "\u00C9\u00E6\u00C6\u00F4\u00F6\u00F2\u00FB\u00F9\u00FF\u00D6\u00DC\u00A2\u00A3\u00A5\u20A7\u0192" +
  "\u00E1\u00ED\u00F3\u00FA\u00F1\u00D1\u00AA\u00BA\u00BF\u2310\u00AC\u00BD\u00BC\u00A1\u00AB\u00BB" +
  "\u2591\u2592\u2593\u2502\u2524\u2561\u2562\u2556\u2555\u2563\u2551\u2557\u255D\u255C\u255B\u2510" +
  "\u2514\u2534\u252C\u251C\u2500\u253C\u255E\u255F\u255A\u2554\u2569\u2566\u2560\u2550\u256C\u2567" +
  "\u2568\u2564\u2565\u2559\u2558\u2552\u2553\u256B\u256A\u2518\u250C\u2588\u2584\u258C\u2590\u2580" +
  "\u03B1\u00DF\u0393\u03C0\u03A3\u03C3\u00B5\u03C4\u03A6\u0398\u03A9\u03B4\u221E\u03C6\u03B5\u2229" +
  "\u2261\u00B1\u2265\u2264\u2320\u2321\u00F7\u2248\u00B0\u2219\u00B7\u221A\u207F\u00B2\u25A0\u00A0";

const HIGH_BYTE = new Map<number, number>();
for (let i = 0; i < CP437_HIGH.length; i++) HIGH_BYTE.set(CP437_HIGH.charCodeAt(i), 128 + i);

const SUBSTITUTIONS: Record<string, string> = {
  "\u20B9": "Rs.",
  "\u20AC": "EUR",
  "\u2018": "'",
  "\u2019": "'",
  "\u201C": '"',
  "\u201D": '"',
  "\u2013": "-",
  "\u2014": "-",
  "\u2026": "...",
  "\u00A0": " ",
  "\t": " ",
};
const SUBSTITUTED = /[\u20B9\u20AC\u2018\u2019\u201C\u201D\u2013\u2014\u2026\u00A0\t]/g;

const QUESTION = 63;
const SPACE = 32;
const LF = 10;

/**
 * The byte a UTF-16 code unit prints as, or -1 for the first half of a surrogate pair.
 * Control characters never reach the printer: a byte below 32 (other than line feed) or 127
 * inside a text would be read as a command, so carriage return, vertical tab and form feed
 * print as a space and every other control character as "?".
 */
function byteOf(code: number): number {
  if (code >= 32 && code < 127) return code;
  if (code === LF) return LF;
  if (code === 13 || code === 11 || code === 12) return SPACE;
  if (code < 128) return QUESTION;
  return HIGH_BYTE.get(code) ?? QUESTION;
}

function substitute(text: string): string {
  SUBSTITUTED.lastIndex = 0;
  return SUBSTITUTED.test(text) ? text.replace(SUBSTITUTED, (c) => SUBSTITUTIONS[c]) : text;
}

function asText(value: unknown): string {
  return value == null ? "" : String(value);
}

/** Walks the code points of an already substituted text, one byte each. */
function forEachByte(text: string, emit: (byte: number) => void): void {
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code >= 0xd800 && code <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        i++; // a character outside the basic plane: never in code page 437
        emit(QUESTION);
        continue;
      }
    }
    emit(byteOf(code));
  }
}

/** Whether every character is printable ASCII, which encodes as itself. */
function isPlain(text: string): boolean {
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 32 || c > 126) return false;
  }
  return true;
}

/** The bytes of a text, with a line feed after it when `newline` is set. */
export function encodeText(value: unknown, newline: boolean): Uint8Array {
  const raw = asText(value);
  const extra = newline ? 1 : 0;
  if (isPlain(raw)) {
    const out = new Uint8Array(raw.length + extra);
    for (let i = 0; i < raw.length; i++) out[i] = raw.charCodeAt(i);
    if (newline) out[raw.length] = LF;
    return out;
  }
  const text = substitute(raw);
  const out = new Uint8Array(text.length + extra);
  let n = 0;
  forEachByte(text, (b) => {
    out[n++] = b;
  });
  if (newline) out[n++] = LF;
  return n === out.length ? out : out.slice(0, n);
}

/** The bytes of a text in code page 437; a missing value gives no bytes. */
export function encodeCp437(value: unknown): Uint8Array {
  return encodeText(value, false);
}

const BYTE_CHAR: string[] = [];
for (let b = 0; b < 256; b++) {
  BYTE_CHAR.push(b < 128 ? String.fromCharCode(b) : CP437_HIGH[b - 128]);
}

/**
 * The text as the printer will show it: substitutions made and every character the printer
 * cannot show replaced, so that its length is its byte count. Layout measures this text;
 * encoding it again gives the same bytes.
 */
export function printableText(value: unknown): string {
  const raw = asText(value);
  if (isPlain(raw)) return raw;
  const text = substitute(raw);
  let out = "";
  forEachByte(text, (b) => {
    out += BYTE_CHAR[b];
  });
  return out;
}
