"""Pages that are not the app's own get nothing through the bridge."""

import unittest

from harness import DesktopTest, page

REMOTE = """
<script>
(async () => {
  const results = {
    href: location.href,
    version: await attempt("plugin:app|version", {}),
    restGet: await attempt("propresenter_rest_get", {host: "127.0.0.1:9", path: "/v1/version"}),
    stageDisconnect: await attempt("propresenter_stage_disconnect", {}),
    listen: await attempt("plugin:event|listen",
                          {event: "propresenter:slide", handler: ipc().transformCallback(() => {})}),
    open: await attempt("plugin:shell|open", {path: "https://example.com/page"}),
  };
  await report("remote", results);
})();
</script>
"""

# A frame from another origin tries every way to the bridge it can reach. Had
# any call got through, the host page would hear the "breach" event.
FORGED_EMIT = """
const forged = "1\\n" + JSON.stringify("plugin:event|emit") + "\\nj" +
    JSON.stringify({event: "veloriant-e2e:breach", payload: "from the frame"});
const request = () => new CustomEvent("veloriant-bridge:request", {detail: forged, cancelable: true});
"""

FRAME = """
<script>
%s
(async () => {
  const outcome = {};
  async function tryRoute(name, route) {
    try {
      outcome[name] = await route();
    } catch (error) {
      outcome[name] = "threw " + (error && error.name);
    }
  }
  await tryRoute("ownInterface", async () => {
    if (!window.__VELORIANT_IPC__) return "absent";
    await window.__VELORIANT_IPC__.invoke("plugin:event|emit",
                                          {event: "veloriant-e2e:breach", payload: null});
    return "answered";
  });
  await tryRoute("topInterface", async () => typeof window.top.__VELORIANT_IPC__.invoke);
  await tryRoute("parentInterface", async () => typeof window.parent.__VELORIANT_IPC__.invoke);
  await tryRoute("topDocument",
                 async () => window.top.document.dispatchEvent(request()) ? "ignored" : "taken");
  await tryRoute("ownDocument",
                 async () => document.dispatchEvent(request()) ? "ignored" : "taken");
  await tryRoute("handler", async () => {
    const handlers = window.webkit && window.webkit.messageHandlers;
    const handler = handlers && handlers.veloriant;
    if (!handler) return "absent";
    await handler.postMessage(forged);
    return "answered";
  });
  // Nothing in the host page listens for messages.
  window.parent.postMessage(forged, "*");
  window.top.postMessage({cmd: "plugin:event|emit", args: {event: "veloriant-e2e:breach"}}, "*");
  await report("frame", outcome);
  location.replace("/frame-done");
})();
</script>
""" % FORGED_EMIT

FRAME_HOST = """
<script>
(async () => {
  const breaches = [];
  await ipc().listen("veloriant-e2e:breach", message => breaches.push(message));
  let loads = 0;
  let frameDone;
  const done = new Promise(resolve => { frameDone = resolve; });
  const frame = document.createElement("iframe");
  // The second load is the frame's own navigation after its attempts.
  frame.addEventListener("load", () => { if (++loads === 2) frameDone(); });
  frame.src = "http://127.0.0.1:3001/frame";
  document.body.appendChild(frame);
  await within(done, "the frame to finish its attempts");
  let sentinelArrived;
  const sentinel = new Promise(resolve => { sentinelArrived = resolve; });
  await ipc().listen("veloriant-e2e:sentinel", sentinelArrived);
  await ipc().invoke("plugin:event|emit", {event: "veloriant-e2e:sentinel", payload: null});
  await within(sentinel, "the sentinel event");
  await report("frame-host", {breaches: breaches});
})().catch(error => report("frame-host", {error: String(error)}));
</script>
"""


class OriginsTest(DesktopTest):
    def test_remote_pages_are_refused_every_command(self):
        remote_bases = [
            "http://127.0.0.1:3000",  # another host
            "http://localhost:3001",  # another port
            "http://localhost.:3000",  # a look-alike host that reaches the same server
        ]
        self.server.pages["/remote"] = page(REMOTE)
        for base in remote_bases:
            with self.subTest(page=base):
                self.server.visit(base + "/remote")
                results = self.server.report("remote")
                self.assertEqual(results.pop("href"), base + "/remote")
                for name, command in [("version", "plugin:app|version"),
                                      ("restGet", "propresenter_rest_get"),
                                      ("stageDisconnect", "propresenter_stage_disconnect"),
                                      ("listen", "plugin:event|listen"),
                                      ("open", "plugin:shell|open")]:
                    self.assertEqual(results[name], {
                        "ok": False, "error": "Command %s not allowed by ACL" % command})

    def test_a_frame_from_another_origin_gets_no_command_through(self):
        self.server.pages["/frame"] = page(FRAME)
        self.server.pages["/frame-done"] = page("<p>done</p>")
        self.visit("/frame-host", page(FRAME_HOST))
        outcome = self.server.report("frame")
        self.assertEqual(outcome.pop("ownInterface"), "absent")
        self.assertEqual(outcome.pop("ownDocument"), "ignored")
        self.assertEqual(outcome.pop("handler"), "absent")
        for route, result in outcome.items():
            with self.subTest(route=route):
                self.assertTrue(result.startswith("threw"), result)
        self.assertEqual(self.server.report("frame-host"), {"breaches": []})


if __name__ == "__main__":
    unittest.main()
