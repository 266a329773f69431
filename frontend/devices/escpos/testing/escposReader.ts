// A small ESC/POS interpreter for tests: it reads a byte stream the way a receipt printer
// would and reports the printed lines and the commands in order. It shares no code with the
// encoder, so a test that reads the encoder's output back checks it independently.

/** Code page 437, bytes 128…255. */
const CP437_UPPER =
  "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐" +
  "└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0";

export type Align = "left" | "center" | "right";

export type PrintEvent =
  | { kind: "init" }
  | { kind: "codepage"; page: number }
  | { kind: "line"; text: string; align: Align; bold: boolean; double: boolean }
  | { kind: "cut"; partial: boolean; feed: number }
  | { kind: "drawer"; pin: number; onMs: number; offMs: number }
  | {
      kind: "barcode";
      system: number;
      /** The data bytes as sent. */
      raw: string;
      /** What the bars carry: for CODE128 the characters after code-set and escape codes. */
      data: string;
      height: number;
      moduleWidth: number;
      hri: number;
    }
  | { kind: "qr"; data: string; model: number; moduleSize: number; errorLevel: string }
  | { kind: "unknown"; bytes: number[] };

export interface PrintOut {
  events: PrintEvent[];
  /** The printed lines, in order. */
  lines: string[];
  /** Text left in the print buffer without a line feed at the end of the stream. */
  pending: string;
}

const ESC = 27;
const GS = 29;
const LF = 10;

function decode(bytes: ArrayLike<number>): string {
  let s = "";
  for (let i = 0; i < bytes.length; i++) {
    const b = bytes[i];
    s += b < 128 ? String.fromCharCode(b) : CP437_UPPER[b - 128];
  }
  return s;
}

/**
 * The characters CODE128 data encodes: "{A", "{B" and "{C" select a code set, "{S" and "{1"…"{4"
 * are shift and function codes, "{{" is a literal "{". Code set C pairs of digits are read as
 * their two digits.
 */
function code128Text(raw: string): string {
  let out = "";
  let set = "";
  for (let i = 0; i < raw.length; i++) {
    const c = raw[i];
    if (c === "{") {
      const next = raw[++i];
      if (next === "{") out += "{";
      else if (next === "A" || next === "B" || next === "C") set = next;
      else if (next === undefined) throw new StreamError("CODE128 data ends inside a code");
      continue;
    }
    out += set === "C" ? String(c.charCodeAt(0)).padStart(2, "0") : c;
  }
  return out;
}

export class StreamError extends Error {}

/** Reads a whole stream; a command cut short by the end of the stream throws `StreamError`. */
export function readEscPos(input: ArrayLike<number>): PrintOut {
  const bytes = Array.from(input);
  const events: PrintEvent[] = [];
  let at = 0;
  let buffer: number[] = [];
  let align: Align = "left";
  let bold = false;
  let double = false;
  let barcodeHeight = 162;
  let moduleWidth = 3;
  let hri = 0;
  let qrModel = 50;
  let qrModule = 3;
  let qrError = "L";
  let qrStored: number[] | null = null;

  const need = (n: number): number[] => {
    if (at + n > bytes.length) throw new StreamError(`command at ${at} runs past the end of the stream`);
    const out = bytes.slice(at, at + n);
    at += n;
    return out;
  };

  while (at < bytes.length) {
    const b = bytes[at++];
    if (b === LF) {
      events.push({ kind: "line", text: decode(buffer), align, bold, double });
      buffer = [];
    } else if (b === ESC) {
      const start = at - 1;
      const [c] = need(1);
      if (c === 64) {
        events.push({ kind: "init" });
        align = "left";
        bold = false;
        double = false;
        buffer = [];
      } else if (c === 116) {
        events.push({ kind: "codepage", page: need(1)[0] });
      } else if (c === 97) {
        const n = need(1)[0] % 48;
        align = n === 1 ? "center" : n === 2 ? "right" : "left";
      } else if (c === 69) {
        bold = (need(1)[0] & 1) === 1;
      } else if (c === 112) {
        const [m, t1, t2] = need(3);
        events.push({ kind: "drawer", pin: m % 48 === 0 ? 2 : 5, onMs: t1 * 2, offMs: t2 * 2 });
      } else {
        events.push({ kind: "unknown", bytes: bytes.slice(start, at) });
      }
    } else if (b === GS) {
      const start = at - 1;
      const [c] = need(1);
      if (c === 33) {
        const n = need(1)[0];
        double = (n & 0x0f) > 0 && (n & 0xf0) > 0;
      } else if (c === 86) {
        const [m] = need(1);
        if (m === 65 || m === 66) {
          // 65: feed n units, then a full cut; 66: the same with a partial cut
          events.push({ kind: "cut", partial: m === 66, feed: need(1)[0] });
        } else {
          events.push({ kind: "cut", partial: m === 1 || m === 49, feed: 0 });
        }
      } else if (c === 104) {
        barcodeHeight = need(1)[0];
      } else if (c === 119) {
        moduleWidth = need(1)[0];
      } else if (c === 72) {
        hri = need(1)[0];
      } else if (c === 102) {
        need(1);
      } else if (c === 107) {
        const [m] = need(1);
        let data: number[];
        if (m <= 6) {
          const end = bytes.indexOf(0, at);
          if (end < 0) throw new StreamError("barcode data without its terminating NUL");
          data = bytes.slice(at, end);
          at = end + 1;
        } else {
          const [n] = need(1);
          data = need(n);
        }
        const raw = decode(data);
        events.push({
          kind: "barcode",
          system: m,
          raw,
          data: m === 73 ? code128Text(raw) : raw,
          height: barcodeHeight,
          moduleWidth,
          hri,
        });
      } else if (c === 40) {
        const [fn0] = need(1);
        const [pL, pH] = need(2);
        const body = need(pL + pH * 256);
        if (fn0 === 107 && body[0] === 49) {
          const fn = body[1];
          if (fn === 65) qrModel = body[2];
          else if (fn === 67) qrModule = body[2];
          else if (fn === 69) qrError = ["L", "M", "Q", "H"][body[2] - 48] ?? "?";
          else if (fn === 80) qrStored = body.slice(3);
          else if (fn === 81) {
            events.push({
              kind: "qr",
              data: qrStored ? decode(qrStored) : "",
              model: qrModel - 48,
              moduleSize: qrModule,
              errorLevel: qrError,
            });
          }
        } else {
          events.push({ kind: "unknown", bytes: bytes.slice(start, at) });
        }
      } else {
        events.push({ kind: "unknown", bytes: bytes.slice(start, at) });
      }
    } else if (b < 32 || b === 127) {
      events.push({ kind: "unknown", bytes: [b] });
    } else {
      buffer.push(b);
    }
  }

  const lines = events.flatMap((e) => (e.kind === "line" ? [e.text] : []));
  return { events, lines, pending: decode(buffer) };
}

/** The events as short words, for checking the order of commands: "line", "cut", "drawer"… */
export function eventKinds(out: PrintOut): string[] {
  return out.events.map((e) => e.kind);
}
