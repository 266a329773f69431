// Sets the dark theme before first paint: a stored "theme" wins; without one, the system preference.
(function () {
  try {
    var t = localStorage.getItem("theme");
    if (t === "dark" || (t === null && window.matchMedia("(prefers-color-scheme: dark)").matches))
      document.documentElement.classList.add("dark");
  } catch (e) {}
})();
