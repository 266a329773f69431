// The script the window installs at the start of every top-level document: the command bridge
// `__SHELL__.core.invoke` and the page's alert routed to a native message box.
#pragma once

namespace kelvora {

inline constexpr char kInvokeHandler[] = "kelvoraInvoke";
inline constexpr char kAlertHandler[] = "kelvoraAlert";

// Expects the transport `window.webkit.messageHandlers.<kInvokeHandler>.postMessage(text)` to
// return a promise of the reply text, and `<kAlertHandler>.postMessage(text)` to return at once.
const char* page_integration_script();

}  // namespace kelvora
