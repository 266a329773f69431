// Page addresses as they may leave the device in diagnostics: without query or fragment (which
// carry set-up and reset tokens) and with the token segments of shopper and booking links masked.

const TOKEN_SEGMENTS: Array<[RegExp, string]> = [
  [/^\/shop\/(?!thanks(?:\/|$))[^/]+/, "/shop/:token"],
  [/^\/kiosk\/[^/]+/, "/kiosk/:token"],
  [/^\/book\/[^/]+/, "/book/:token"],
];

export function safePath(path: string): string {
  let clean = path.split(/[?#]/, 1)[0] || "/";
  for (const [pattern, mask] of TOKEN_SEGMENTS) clean = clean.replace(pattern, mask);
  return clean;
}

export function safeUrl(href: string): string {
  try {
    const url = new URL(href);
    return `${url.origin === "null" ? `${url.protocol}//${url.host}` : url.origin}${safePath(url.pathname)}`;
  } catch {
    return safePath(href);
  }
}

/** The current page, made safe; empty strings where there is no window. */
export function currentPage(): { url: string; path: string } {
  if (typeof window === "undefined") return { url: "", path: "" };
  return { url: safeUrl(window.location.href), path: safePath(window.location.pathname) };
}
