// What the browser prints: the thermal receipt templates, the on-screen receipt and its print
// path, reprints, the packing slip, and printing of ready HTML documents.
export {
  BUILTIN_RECEIPT_TEMPLATE,
  fetchThermalTemplates,
  paperWidthOf,
  pickReceiptTemplate,
  receiptPageStyle,
  thermalTemplatesKey,
  toReceiptTemplate,
  useReceiptTemplate,
  type ReceiptTemplate,
  type ThermalTemplateType,
} from "./templates";
export { ThermalReceiptPreview, type ThermalReceiptPreviewProps } from "./ThermalReceiptPreview";
export {
  OffscreenReceipt,
  printReceiptElement,
  receiptDocumentTitle,
  receiptPrintDocument,
  transactionToReceiptData,
  useReceiptPrintTrigger,
  useReceiptReprint,
  type StoredTransaction,
} from "./receiptPrint";
export {
  openPrintTarget,
  printHtml,
  printInFrame,
  type FramePrintTarget,
  type PrintHtmlOptions,
  type PrintHtmlResult,
  type PrintTarget,
} from "./printHtml";
export { PackingSlipPreview, type PackingSlipData, type PackingSlipItem, type PackingSlipPreviewProps } from "./PackingSlipPreview";
export { packingSlipQrLink, receiptQrLink } from "./links";
export { QrCodeImage, type QrCodeImageProps } from "./QrCodeImage";
export { LazyBarcode, loadBarcode } from "./LazyBarcode";
export { qrModules } from "./qr";
export { code128Modules } from "./code128";
