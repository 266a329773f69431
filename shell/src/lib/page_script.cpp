/*
 * Provides the page integration script as one raw string. The script runs only in the top frame,
 * only once, and only when the invoke handler exists. It defines a frozen, non-writable
 * window.__SHELL__.core.invoke and, when the alert handler exists, replaces window.alert.
 */
#include "page_script.h"

namespace kelvora {

const char* page_integration_script() {
  // invoke posts {cmd, args} as JSON, with args defaulting to null. A reply with ok resolves to
  // its value; any other reply rejects with its error.
  return R"JS((function () {
  "use strict";
  if (window.top !== window || window.__SHELL__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  if (!handlers || !handlers.kelvoraInvoke) return;
  var invokeHandler = handlers.kelvoraInvoke;
  var alertHandler = handlers.kelvoraAlert;

  function invoke(cmd, args) {
    var request;
    try {
      request = JSON.stringify({ cmd: String(cmd), args: args === undefined ? null : args });
    } catch (e) {
      return Promise.reject("invalid args for command `" + String(cmd) + "`: " + String(e && e.message || e));
    }
    return invokeHandler.postMessage(request).then(function (text) {
      var reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  }

  Object.defineProperty(window, "__SHELL__", {
    value: Object.freeze({ core: Object.freeze({ invoke: invoke }) }),
    enumerable: false, configurable: false, writable: false
  });

  if (alertHandler) {
    window.alert = function (message) {
      alertHandler.postMessage(arguments.length === 0 ? "" : String(message));
    };
  }
})();)JS";
}

}  // namespace kelvora
