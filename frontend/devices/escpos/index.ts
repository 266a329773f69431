// ESC/POS receipts: the receipt record, its byte layout for 58 mm and 80 mm thermal printers,
// the printer test page, the drawer kick and base64 for the print bridges. Pure functions.
export {
  ALIGN_CENTER,
  ALIGN_LEFT,
  appendCode128,
  appendQrCode,
  BOLD_OFF,
  BOLD_ON,
  CODEPAGE_CP437,
  DRAWER_KICK,
  EscPosBuilder,
  FEED_AND_PARTIAL_CUT,
  INIT,
  SIZE_DBL_BOTH,
  SIZE_NORMAL,
} from "./commands";
export type { Bytes } from "./commands";
export { encodeCp437, printableText } from "./encoding";
export { charsPerLine, formatReceiptDate, paymentModeLabel, twoColumn, wrapText } from "./layout";
export { bytesToBase64 } from "./base64";
export { buildPrinterTestPage, buildReceiptEscPos, FIELD_SWITCHES, isFieldShown } from "./receipt";
export type {
  Amount,
  FieldSwitch,
  FieldVisibility,
  PrinterTestPageOptions,
  QrMode,
  ReceiptData,
  ReceiptEncodeOptions,
  ReceiptItem,
  ReceiptPayment,
} from "./receipt";
