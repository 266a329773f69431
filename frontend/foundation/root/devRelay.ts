// Development-preview relay: when the page is embedded by a preview host, runtime errors, build
// overlay errors, console errors, failed fetches and cross-origin navigations are reported to the
// parent frame. Only development builds carry it, and it posts only to the embedding page's
// origin (taken from the referrer); with no parent or no referrer it stays silent.
const target = `
const relayTarget = () => {
  if (window.parent === window || !document.referrer) return null;
  try { return new URL(document.referrer).origin; } catch { return null; }
};
const relay = (message) => {
  const origin = relayTarget();
  if (origin) { try { window.parent.postMessage(message, origin); } catch {} }
};`;

const runtimeErrors = `${target}
window.onerror = (message, source, lineno, colno, error) => {
  relay({ type: "kelvora-preview:runtime-error", message: String(message),
    error: error ? JSON.stringify({ name: error.name, message: error.message, stack: error.stack, source, lineno, colno }) : null });
};`;

const overlayErrors = `${target}
new MutationObserver((records) => {
  for (const r of records) for (const node of r.addedNodes) {
    if (node.nodeName && node.nodeName.toLowerCase() === "vite-error-overlay") {
      const root = node.shadowRoot;
      const message = root?.querySelector(".message")?.textContent ?? "";
      const file = root?.querySelector(".file")?.textContent ?? "";
      relay({ type: "kelvora-preview:build-overlay-error", error: message + " File:" + file });
    }
  }
}).observe(document.documentElement, { childList: true, subtree: true });`;

const consoleErrors = `${target}
const original = console.error.bind(console);
const caller = () => {
  const line = (new Error().stack || "").split("\\n")[3] || "";
  const m = /(\\S+:\\d+:\\d+)/.exec(line);
  return m ? m[1] : "unknown";
};
console.error = (...args) => {
  original(...args);
  const err = args.find((a) => a instanceof Error);
  const text = err
    ? err.name + ": " + err.message + " at " + caller()
    : args.map((a) => (typeof a === "object" ? JSON.stringify(a) : String(a))).join(" ") + " at " + caller();
  relay({ type: "kelvora-preview:console-error", error: text });
};`;

const fetchAndNavigation = `${target}
const originalFetch = window.fetch.bind(window);
window.fetch = async (input, init) => {
  const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
  if (/^wss?:/i.test(url)) return originalFetch(input, init);
  try {
    const res = await originalFetch(input, init);
    const type = res.headers.get("content-type") || "";
    if (!res.ok && !type.includes("text/html")) {
      res.clone().text().then((body) => console.error("Fetch error from " + url + ": " + body)).catch(() => {});
    }
    return res;
  } catch (e) {
    if (!/\\.html?(\\?|$)/i.test(url)) console.error(e);
    throw e;
  }
};
if (window.parent !== window && "navigation" in window) {
  window.navigation.addEventListener("navigate", (event) => {
    try {
      const dest = new URL(event.destination.url);
      if (dest.origin !== location.origin) relay({ type: "kelvora-preview:navigation-error", url: dest.href });
    } catch {}
  });
}`;

export const devRelayScripts = [runtimeErrors, overlayErrors, consoleErrors, fetchAndNavigation];
