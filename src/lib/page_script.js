(function () {
  // Every evaluation: page code that began waiting before the shell got here
  // still learns that it runs in the desktop shell.
  window.__VELORIANT_DESKTOP__ = true;
  try {
    window.dispatchEvent(new Event("veloriant:desktop-ready"));
  } catch (ignored) {}

  // Once per document: the guard lives in the document's global scope.
  if (window.__veloriant_dialog_polyfill) return;
  window.__veloriant_dialog_polyfill = true;
  console.log("[Veloriant desktop] dialog polyfill installed");

  // The web view answers false to confirm when no native handler is wired, so
  // guarded actions would never run; in the desktop shell they proceed.
  window.confirm = function (message) {
    console.warn("[Veloriant desktop] window.confirm bypassed (returning true):", message);
    return true;
  };
  window.alert = function (message) {
    console.log("[Veloriant desktop] alert:", message);
  };
  window.prompt = function (message, defaultValue) {
    console.warn("[Veloriant desktop] window.prompt unsupported:", message);
    return defaultValue === null || defaultValue === undefined ? null : defaultValue;
  };
})();
