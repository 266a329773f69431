// The agent's client library ships without type declarations; the parts this program uses are
// described by QzLibrary.
declare module "qz-tray" {
  const qz: unknown;
  export default qz;
}
