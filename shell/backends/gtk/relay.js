(function () {
  "use strict";
  // Runs at document start in the bridge's isolated world, top frame only. Page
  // scripts and frames cannot see this world or the native handler in it; the
  // page reaches it only through DOM events on the top document, which a frame
  // from another origin cannot touch.
  const key = "__VELORIANT_KEY__";
  const handler = window.webkit.messageHandlers["__VELORIANT_HANDLER__"];

  document.addEventListener("__VELORIANT_REQUEST_EVENT__", function (event) {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const newline = detail.indexOf("\n");
    if (newline < 0) return;
    event.preventDefault();
    const id = detail.slice(0, newline);
    function answer(reply) {
      document.dispatchEvent(
        new CustomEvent("__VELORIANT_REPLY_EVENT__", { detail: id + "\n" + reply })
      );
    }
    // One string: the key, the address of the page that is calling, then the
    // command and its arguments as the page wrote them.
    handler.postMessage(key + "\n" + location.href + "\n" + detail.slice(newline + 1)).then(
      function (reply) {
        answer(typeof reply === "string" ? reply : "0" + JSON.stringify("the call got no answer"));
      },
      function (error) {
        answer("0" + JSON.stringify(String(error && error.message ? error.message : error)));
      }
    );
  });
})();
