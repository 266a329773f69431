// Printer commands and the byte builder.
import { encodeCp437, encodeText } from "./encoding";

export type Bytes = readonly number[];

const bytes = (...values: number[]): Bytes => Object.freeze(values);

/** ESC @: reset the printer. */
export const INIT = bytes(27, 64);
/** ESC t 0: code page 437. */
export const CODEPAGE_CP437 = bytes(27, 116, 0);
export const ALIGN_LEFT = bytes(27, 97, 0);
export const ALIGN_CENTER = bytes(27, 97, 1);
export const BOLD_ON = bytes(27, 69, 1);
export const BOLD_OFF = bytes(27, 69, 0);
export const SIZE_NORMAL = bytes(29, 33, 0);
/** GS ! 17: double width and double height. */
export const SIZE_DBL_BOTH = bytes(29, 33, 17);
/**
 * GS V 65 16: feed 16 units past the cutter, then cut. Function 65 asks for a full cut;
 * printers whose cutter only cuts partially make a partial one.
 */
export const FEED_AND_PARTIAL_CUT = bytes(29, 86, 65, 16);
/** ESC p 0 25 250: a 50 ms pulse on drawer pin 2, then 500 ms off. */
export const DRAWER_KICK = bytes(27, 112, 0, 25, 250);

/** Collects byte chunks and joins them once at the end. */
export class EscPosBuilder {
  readonly parts: Uint8Array[] = [];

  /** Appends bytes as they are (copied, so later changes to `data` do not leak in). */
  raw(data: ArrayLike<number>): this {
    this.parts.push(new Uint8Array(data));
    return this;
  }

  /** Appends a text in code page 437. */
  text(s: unknown): this {
    this.parts.push(encodeCp437(s));
    return this;
  }

  line(s: unknown = ""): this {
    this.parts.push(encodeText(s, true));
    return this;
  }

  newline(n = 1): this {
    const count = Math.floor(n);
    if (count > 0) this.parts.push(new Uint8Array(count).fill(10));
    return this;
  }

  toUint8Array(): Uint8Array {
    let length = 0;
    for (const p of this.parts) length += p.length;
    const out = new Uint8Array(length);
    let at = 0;
    for (const p of this.parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }
}

/** The one-byte length of the barcode command carries "{B" and the data together. */
const CODE128_MAX_BYTES = 255;

/**
 * A CODE128 barcode (code set B) with its text printed below. In the command's data "{"
 * introduces a code-set switch or function code, so a literal "{" is sent as "{{". A value
 * that does not fit the command's one-byte length, or an empty one, prints no barcode.
 */
export function appendCode128(builder: EscPosBuilder, value: unknown): EscPosBuilder {
  const encoded = encodeCp437(value);
  const data: number[] = [123, 66]; // "{B"
  for (const b of encoded) {
    if (b === 123) data.push(123);
    data.push(b);
  }
  if (encoded.length === 0 || data.length > CODE128_MAX_BYTES) return builder;
  return builder
    .raw(ALIGN_CENTER)
    .raw([29, 104, 80]) // bar height 80 dots
    .raw([29, 119, 2]) // module width 2
    .raw([29, 72, 2]) // readable text below the bars
    .raw([29, 102, 0]) // font A for that text
    .raw([29, 107, 73, data.length])
    .raw(data)
    .newline();
}

/** The store command's two length bytes count the data plus three function bytes. */
const QR_MAX_BYTES = 0xffff - 3;

/**
 * A model-2 QR code, error correction M, of the text's code page 437 bytes. The store
 * command's length is the byte count of the data as sent; a text too long for it, or an
 * empty one, prints no code.
 */
export function appendQrCode(builder: EscPosBuilder, text: unknown, size = 5): EscPosBuilder {
  const data = encodeCp437(text);
  if (data.length === 0 || data.length > QR_MAX_BYTES) return builder;
  const module = Number.isFinite(size) ? Math.min(16, Math.max(1, Math.round(size))) : 5;
  const stored = data.length + 3;
  return builder
    .raw(ALIGN_CENTER)
    .raw([29, 40, 107, 4, 0, 49, 65, 50, 0]) // model 2
    .raw([29, 40, 107, 3, 0, 49, 67, module]) // module size
    .raw([29, 40, 107, 3, 0, 49, 69, 49]) // error correction M
    .raw([29, 40, 107, stored & 0xff, stored >> 8, 49, 80, 48])
    .raw(data)
    .raw([29, 40, 107, 3, 0, 49, 81, 48]) // print
    .newline();
}
