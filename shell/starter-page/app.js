// Start page of the desktop program until the web front end is embedded in its place:
// shows whether the page runs inside the desktop program and which printers it sees.
(function () {
  const status = document.getElementById("status");
  const shell = window.__SHELL__;
  if (!shell || !shell.core || typeof shell.core.invoke !== "function") {
    status.textContent = "Running in a browser.";
    return;
  }
  shell.core.invoke("list_printers").then(
    (names) => {
      status.textContent = names.length ? "Printers:" : "No printers installed.";
      const list = document.getElementById("printers");
      for (const name of names) {
        const item = document.createElement("li");
        item.textContent = name;
        list.appendChild(item);
      }
    },
    (error) => { status.textContent = String(error); });
})();
