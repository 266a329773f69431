// Fixed-width text layout shared by the printed receipt and the on-screen one.

const SURROGATE = /[\uD800-\uDFFF]/;

/** Characters of a text, counting a character outside the basic plane once. */
function chars(text: string): string[] | null {
  return SURROGATE.test(text) ? Array.from(text) : null;
}

function charLength(text: string): number {
  const c = chars(text);
  return c ? c.length : text.length;
}

function headChars(text: string, count: number): string {
  const c = chars(text);
  return c ? c.slice(0, count).join("") : text.slice(0, count);
}

/** 32 characters per line on 58 mm paper, 48 on any other. */
export function charsPerLine(paperWidth?: unknown): number {
  return Number(paperWidth) === 58 ? 32 : 48;
}

/**
 * `left` and `right` on one line of `width` characters, `right` kept whole and flush right.
 * `left` is cut so that at least one space separates the two; a `right` as wide as the line
 * leaves no room for `left` at all.
 */
export function twoColumn(left: string, right: string, width: number): string {
  const rightLength = charLength(right);
  const room = Math.max(1, width - rightLength);
  let shown = left;
  let leftLength = charLength(left);
  if (leftLength > room - 1) {
    shown = headChars(left, room - 1);
    leftLength = room - 1;
  }
  return shown + " ".repeat(Math.max(0, width - leftLength - rightLength)) + right;
}

/**
 * Greedy word wrap: words are joined by single spaces, and a word longer than the width is
 * split across lines of its own. A text without words gives one empty line.
 */
export function wrapText(text: string, width: number): string[] {
  const w = Math.max(1, Math.floor(width) || 1);
  const lines: string[] = [];
  let current = "";
  let currentLength = 0;
  for (const piece of String(text ?? "").split(/\s+/)) {
    if (!piece) continue;
    let word = piece;
    let wordLength = charLength(word);
    while (wordLength > w) {
      if (currentLength) {
        lines.push(current);
        current = "";
        currentLength = 0;
      }
      const c = chars(word);
      if (c) {
        lines.push(c.slice(0, w).join(""));
        word = c.slice(w).join("");
      } else {
        lines.push(word.slice(0, w));
        word = word.slice(w);
      }
      wordLength -= w;
    }
    if (currentLength && currentLength + 1 + wordLength <= w) {
      current += " " + word;
      currentLength += 1 + wordLength;
    } else {
      if (currentLength) lines.push(current);
      current = word;
      currentLength = wordLength;
    }
  }
  if (currentLength || lines.length === 0) lines.push(current);
  return lines;
}

const two = (n: number) => String(n).padStart(2, "0");

/** "dd/mm/yy hh:mm" in local time; a missing value means now, an unreadable one gives "". */
export function formatReceiptDate(value?: string | number | Date | null): string {
  const date = value == null || value === "" ? new Date() : new Date(value);
  if (Number.isNaN(date.getTime())) return "";
  return (
    `${two(date.getDate())}/${two(date.getMonth() + 1)}/${two(date.getFullYear() % 100)} ` +
    `${two(date.getHours())}:${two(date.getMinutes())}`
  );
}

const PAYMENT_LABELS = new Map([
  ["store_credit", "Store Credit"],
  ["gift_card", "Gift Card"],
  ["bank_transfer", "Bank Transfer"],
  ["upi", "UPI"],
]);

/** The printed name of a payment mode key ("gift_card" → "Gift Card", "mpesa" → "Mpesa"). */
export function paymentModeLabel(mode?: unknown): string {
  const trimmed = mode == null ? "" : String(mode).trim();
  if (!trimmed) return "Payment";
  const known = PAYMENT_LABELS.get(trimmed.toLowerCase());
  if (known) return known;
  return trimmed.charAt(0).toUpperCase() + trimmed.slice(1);
}
