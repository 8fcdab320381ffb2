(function () {
  "use strict";
  // Runs at document start in the bridge's isolated world, top frame only. Page
  // scripts and frames cannot see this world or the native handler in it; the
  // page reaches it only through DOM events on the top document, which a frame
  // from another origin cannot touch.
  const key = "__VELORIANT_KEY__";
  const handler = window.webkit.messageHandlers["__VELORIANT_HANDLER__"];

  function answer(reply) {
    document.dispatchEvent(new CustomEvent("__VELORIANT_REPLY_EVENT__", { detail: reply }));
  }

  document.addEventListener("__VELORIANT_REQUEST_EVENT__", function (event) {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    event.preventDefault();
    // The answer the native side could not give, for the call the request names.
    function fail(text) {
      answer(detail.slice(0, detail.indexOf("\n")) + "\n0" + JSON.stringify(text));
    }
    // One string: the key, the address of the page that is calling, then the
    // call as the page wrote it ("<call id>\n<command>\n<arguments>"). The
    // reply names the call itself, so the request, perhaps megabytes of image,
    // is passed on unread: reading it would copy it once more.
    handler.postMessage(key + "\n" + location.href + "\n" + detail).then(
      function (reply) {
        if (typeof reply === "string") answer(reply);
        else fail("the call got no answer");
      },
      function (error) {
        fail(String(error && error.message ? error.message : error));
      }
    );
  });
})();
