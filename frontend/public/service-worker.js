// Service worker of the installable pages. It takes control at once and does not cache yet:
// every request still goes to the network.
self.addEventListener("install", () => self.skipWaiting());
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));
