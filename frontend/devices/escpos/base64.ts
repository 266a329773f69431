/** Bytes go through `String.fromCharCode` in slices of this size, well under argument limits. */
const SLICE = 32768;

/** Standard base64 (with padding) of a byte array, for the print bridges. */
export function bytesToBase64(bytes: ArrayLike<number>): string {
  const data = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes);
  let binary = "";
  for (let at = 0; at < data.length; at += SLICE) {
    binary += String.fromCharCode.apply(null, data.subarray(at, at + SLICE) as unknown as number[]);
  }
  return btoa(binary);
}
