// Applies the stored theme before the first paint, so that a light window never starts with dark frames
// while the page's script loads. The page applies the theme itself once it runs.
(function () {
  try {
    var stored = JSON.parse(window.localStorage.getItem("trevanto-settings") || "{}");
    var theme = stored && stored.theme;
    if (theme === "system") {
      theme = window.matchMedia && window.matchMedia("(prefers-color-scheme: light)").matches ? "light" : "dark";
    }
    if (theme === "light" || theme === "dark") {
      document.documentElement.setAttribute("data-theme", theme);
      document.documentElement.style.colorScheme = theme;
    }
  } catch {
    // no storage or no stored settings: the default theme until the page runs
  }
})();
