"""What an own page gets in the window: the page script, commands, events."""

import unittest

from harness import DesktopTest, page

POLYFILL_LINE = "[Veloriant desktop] dialog polyfill installed"

# Watches the page script from the page's first script on. The page script is
# evaluated when the page commits, which may come before this runs, so a guard
# flag already set counts as one installation.
SCRIPT_WATCH = """
<script>
window.seen = {
  polyfillBefore: !!window.__veloriant_dialog_polyfill,
  installed: 0,
  interfaceAtStart: typeof window.__VELORIANT_IPC__,
};
const originalLog = console.log;
console.log = function (...args) {
  if (args[0] === %(line)r) seen.installed++;
  return originalLog.apply(console, args);
};
let loaded = false;
let readyAfterLoad;
const afterLoad = new Promise(resolve => { readyAfterLoad = resolve; });
window.addEventListener("load", () => { loaded = true; });
// The evaluation at the end of the load comes after the load event.
window.addEventListener("veloriant:desktop-ready", () => { if (loaded) readyAfterLoad(); });
</script>
""" % {"line": POLYFILL_LINE}

SCRIPT_CHECK = """
<script>
(async () => {
  await within(afterLoad, "veloriant:desktop-ready after the load");
  const phase = sessionStorage.getItem("phase") || "first";
  const result = {
    phase: phase,
    desktop: window.__VELORIANT_DESKTOP__,
    installed: seen.installed + (seen.polyfillBefore ? 1 : 0),
    interfaceAtStart: seen.interfaceAtStart,
    confirm: confirm("Proceed?"),
    alertReturnsUndefined: alert("Hello") === undefined,
    promptWithEmptyDefault: prompt("Name?", ""),
    promptWithoutDefault: prompt("Name?"),
  };
  if (phase === "first") {
    // A subscription of this document, which must end with it.
    await ipc().listen("veloriant-e2e:old", () => {});
    sessionStorage.setItem("phase", "second");
    await report("script", result);
    location.reload();
    return;
  }
  sessionStorage.removeItem("phase");
  // Callback ids start afresh in each document: a subscription left over from
  // the last one would call this document's callback of the same id.
  const strays = [];
  await ipc().listen("veloriant-e2e:new", message => strays.push(message.event));
  let sentinelArrived;
  const sentinel = new Promise(resolve => { sentinelArrived = resolve; });
  await ipc().listen("veloriant-e2e:sentinel", sentinelArrived);
  await ipc().invoke("plugin:event|emit", {event: "veloriant-e2e:old", payload: null});
  await ipc().invoke("plugin:event|emit", {event: "veloriant-e2e:sentinel", payload: null});
  await within(sentinel, "the sentinel event");
  result.strays = strays;
  await report("script", result);
})().catch(error => report("script", {error: String(error)}));
</script>
"""

LONG_NAME = "a" * 1000000

COMMANDS = """
<script>
(async () => {
  const calls = {
    title: ["plugin:window|title", {}],
    version: ["plugin:app|version", {}],
    name: ["plugin:app|name", {}],
    innerSize: ["plugin:window|inner_size", {}],
    setTitle: ["plugin:window|set_title", {value: "changed"}],
    execute: ["plugin:shell|execute", {program: "sh", args: []}],
    dialog: ["plugin:dialog|save", {}],
    stageDisconnect: ["propresenter_stage_disconnect", {}],
    wrongCase: ["Save_png_with_dialog", {defaultName: "a.png", bytes: []}],
    bytesBody: ["plugin:shell|open", new Uint8Array([104, 116, 116, 112])],
    unicode: ["plugin:path|basename", {path: "/tmp/Gr\\u00fc\\u00dfe \\u2713 \\ud83d\\ude00"}],
    large: ["plugin:path|basename", {path: "/tmp/" + "a".repeat(1000000)}],
  };
  const results = {};
  for (const [name, [cmd, args]] of Object.entries(calls)) results[name] = await attempt(cmd, args);
  results.unserializable = await attempt("plugin:app|version", {value: 1n});
  await report("commands", results);
})();
</script>
"""

EVENTS = """
<script>
(async () => {
  const got = [];
  let first;
  const firstArrived = new Promise(resolve => { first = resolve; });
  const unlisten = await ipc().listen("veloriant-e2e:ping", message => { got.push(message); first(); });
  await ipc().invoke("plugin:event|emit", {event: "veloriant-e2e:ping", payload: {n: 1, text: "\\u2713"}});
  await within(firstArrived, "the first ping");
  await unlisten();
  let sentinelArrived;
  const sentinel = new Promise(resolve => { sentinelArrived = resolve; });
  await ipc().listen("veloriant-e2e:sentinel", sentinelArrived);
  // Events are delivered in the order they were emitted, so once the sentinel
  // is here a ping after the unlisten would have been too.
  await ipc().invoke("plugin:event|emit", {event: "veloriant-e2e:ping", payload: {n: 2}});
  await ipc().invoke("plugin:event|emit", {event: "veloriant-e2e:sentinel", payload: null});
  await within(sentinel, "the sentinel event");
  await report("events", {got: got});
})().catch(error => report("events", {error: String(error)}));
</script>
"""

# Deliveries that reach the page together run in one script; a listener that
# throws must not keep the others from their events.
THROWING_LISTENER = """
<script>
(async () => {
  const got = [];
  let sentinelArrived;
  const sentinel = new Promise(resolve => { sentinelArrived = resolve; });
  await ipc().listen("veloriant-e2e:burst", () => { throw new Error("a listener failed"); });
  await ipc().listen("veloriant-e2e:burst", message => got.push(message.payload));
  await ipc().listen("veloriant-e2e:sentinel", sentinelArrived);
  await Promise.all([1, 2, 3, 4, 5].map(n =>
      ipc().invoke("plugin:event|emit", {event: "veloriant-e2e:burst", payload: n})));
  await ipc().invoke("plugin:event|emit", {event: "veloriant-e2e:sentinel", payload: null});
  await within(sentinel, "the sentinel event");
  await report("throwing", {got: got});
})().catch(error => report("throwing", {error: String(error)}));
</script>
"""


def refused(command):
    return {"ok": False, "error": "Command %s not allowed by ACL" % command}


class PageTest(DesktopTest):
    def test_page_script_marks_the_page_and_replaces_dialogs_once_per_document(self):
        self.visit("/script", page(SCRIPT_CHECK, head=SCRIPT_WATCH))
        for phase in ("first", "second"):
            with self.subTest(phase=phase):
                result = self.server.report("script")
                self.assertNotIn("error", result)
                self.assertEqual(result["phase"], phase)
                self.assertIs(result["desktop"], True)
                self.assertEqual(result["installed"], 1)
                self.assertEqual(result["interfaceAtStart"], "object")
                self.assertIs(result["confirm"], True)
                self.assertIs(result["alertReturnsUndefined"], True)
                self.assertEqual(result["promptWithEmptyDefault"], "")
                self.assertIsNone(result["promptWithoutDefault"])
        self.assertEqual(result["strays"], [])

    def test_own_page_commands(self):
        self.visit("/commands", page(COMMANDS))
        results = self.server.report("commands")
        expected = {
            "title": {"ok": True, "value": "Veloriant AI"},
            "version": {"ok": True, "value": "0.1.0"},
            "name": {"ok": True, "value": "Veloriant AI"},
            "innerSize": {"ok": True, "value": {"width": 1280, "height": 800}},
            "setTitle": refused("plugin:window|set_title"),
            "execute": refused("plugin:shell|execute"),
            "dialog": refused("plugin:dialog|save"),
            "wrongCase": {"ok": False, "error": "Command Save_png_with_dialog not found"},
            "bytesBody": {"ok": False, "error": (
                "invalid args `path` for command `plugin:shell|open`: command plugin:shell|open "
                "expected a value for key path but the IPC call used a bytes payload")},
            "unicode": {"ok": True, "value": "Gr\u00fc\u00dfe \u2713 \U0001F600"},
            "large": {"ok": True, "value": "a" * 1000000},
        }
        for name, answer in expected.items():
            with self.subTest(call=name):
                self.assertEqual(results[name], answer)
        # An own command runs for an own page without any grant: whatever it
        # answers, it is not a refusal.
        stage = results["stageDisconnect"]
        if not stage["ok"]:
            self.assertNotIn("not allowed by ACL", stage["error"])
            self.assertNotIn("not found", stage["error"])
        self.assertFalse(results["unserializable"]["ok"])
        self.assertIn("BigInt", results["unserializable"]["error"])

    def test_events_reach_the_listener_until_it_unlistens(self):
        self.visit("/events", page(EVENTS))
        result = self.server.report("events")
        self.assertNotIn("error", result)
        self.assertEqual(len(result["got"]), 1)
        message = result["got"][0]
        self.assertEqual(message["event"], "veloriant-e2e:ping")
        self.assertEqual(message["payload"], {"n": 1, "text": "\u2713"})
        self.assertIsInstance(message["id"], int)

    def test_a_throwing_listener_keeps_no_event_from_the_others(self):
        self.visit("/throwing", page(THROWING_LISTENER))
        self.assertEqual(self.server.report("throwing"), {"got": [1, 2, 3, 4, 5]})


if __name__ == "__main__":
    unittest.main()
