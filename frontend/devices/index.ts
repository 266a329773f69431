// Device output: ESC/POS encoding, hardware settings and print routing, browser printing.
export * from "./escpos";
export * from "./hardware";
export * from "./receipt";
