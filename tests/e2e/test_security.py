"""What pages can reach in the real window: pages other than the app's own get
no command at all, own pages get no dialog or process command, malformed calls
are answered without harm, and the stage password shows up nowhere."""

import json
import os
import socket
import unittest

from demo_site import Simulator
from harness import DesktopTest, page

OWN_COMMANDS = {
    "save_png_with_dialog": {"defaultName": "x.png", "bytes": [137, 80, 78, 71]},
    "propresenter_rest_get": {"host": "127.0.0.1:9", "path": "v1/version"},
    "propresenter_stage_connect": {"host": "127.0.0.1:9", "password": "p"},
    "propresenter_stage_disconnect": {},
    "propresenter_api_connect": {"host": "127.0.0.1:9"},
    "propresenter_api_disconnect": {},
}

# Granted to own pages only.
FACILITY_COMMANDS = {
    "plugin:app|name": {},
    "plugin:app|identifier": {},
    "plugin:window|title": {},
    "plugin:window|inner_size": {},
    "plugin:window|internal_toggle_maximize": {},
    "plugin:webview|get_all_webviews": {},
    "plugin:path|join": {"paths": ["a", "b"]},
    "plugin:path|resolve_directory": {"directory": "Home", "path": ""},
    "plugin:event|emit": {"event": "veloriant-e2e:breach", "payload": None},
    "plugin:event|unlisten": {"event": "propresenter:status", "eventId": 1},
    "plugin:shell|open": {"path": "https://example.com/"},
}

# Granted to no page.
NEVER_GRANTED = {
    "plugin:dialog|save": {},
    "plugin:dialog|open": {"multiple": True},
    "plugin:dialog|message": {"message": "hello"},
    "plugin:dialog|ask": {"message": "sure?"},
    "plugin:shell|execute": {"program": "sh", "args": ["-c", "exit 0"]},
    "plugin:shell|spawn": {"program": "sh", "args": ["-c", "exit 0"]},
    "plugin:shell|kill": {"pid": 1},
    "plugin:shell|stdin_write": {"pid": 1, "buffer": "x"},
    "plugin:window|set_title": {"value": "changed"},
    "plugin:window|close": {},
    "plugin:webview|create_webview_window": {"label": "second", "url": "https://example.com/"},
    "plugin:app|app_hide": {},
}

# Calls every command of `calls` and reports the outcomes as `name`.
CALLS = """
<script>
(async () => {
  const calls = %(calls)s;
  const results = {href: location.href};
  for (const [cmd, args] of Object.entries(calls)) results[cmd] = await attempt(cmd, args);
  await report("%(name)s", results);
})();
</script>
"""

# An own page inside a frame of a remote page: the bridge serves top frames
# only, so the framed page finds no way to the native side.
FRAMED = """
<script>
(async () => {
  const outcome = {interface: typeof window.__VELORIANT_IPC__};
  const request = new CustomEvent("veloriant-bridge:request", {cancelable: true,
    detail: "1\\n" + JSON.stringify("plugin:event|emit") + "\\nj" +
            JSON.stringify({event: "veloriant-e2e:breach", payload: null})});
  outcome.ownDocument = document.dispatchEvent(request) ? "ignored" : "taken";
  try {
    outcome.topInterface = typeof window.top.__VELORIANT_IPC__;
  } catch (error) {
    outcome.topInterface = "threw " + error.name;
  }
  await report("framed", outcome);
})();
</script>
"""

FRAMER = """
<iframe src="http://localhost:3000/framed"></iframe>
"""

# Sends requests as raw text, past what the page-side interface writes, through
# the development build's raw requests, and reports each reply.
RAW_CALLS = """
<script>
async function raw(cmd, body) {
  const id = String(Math.floor(Math.random() * 1e9));
  const reply = await ipc().sendRawRequest(id + "\\n" + JSON.stringify(cmd) + "\\nj" + body);
  return reply.startsWith(id + "\\n") ? reply.slice(id.length + 1) : "another call's reply";
}
(async () => {
  const deep = "[".repeat(100000) + "]".repeat(100000);
  const results = {
    deepPayload: await raw("plugin:event|emit", '{"event":"x","payload":' + deep + "}"),
    deepHost: await raw("propresenter_rest_get", '{"host":' + deep + ',"path":"v1"}'),
    notJson: await raw("propresenter_stage_connect", '{"host":'),
  };
  results.afterwards = await attempt("plugin:app|name", {});
  await report("raw", results);
})().catch(error => report("raw", {error: String(error)}));
</script>
"""

PASSWORD = "Vel9T3Zq-\u00dfecret"

# Connects with the password to `wrong`, a simulator that wants another one,
# then to `closed`, where nothing listens; reports every event and answer.
STAGE = """
<script>
(async () => {
  const seen = [];
  let arrived = () => {};
  const record = message => { seen.push(message.payload); arrived(); };
  await ipc().listen("propresenter:status", record);
  await ipc().listen("propresenter:slide", record);
  async function errorFrom(host) {
    const count = seen.length;
    const answer = await attempt("propresenter_stage_connect", {host: host, password: %(password)s});
    await within(new Promise(resolve => {
      arrived = () => { if (seen.slice(count).some(e => e.status === "error")) resolve(); };
      arrived();
    }), "an error status from " + host);
    return answer;
  }
  const answers = [await errorFrom(%(wrong)s), await errorFrom(%(closed)s)];
  answers.push(await attempt("propresenter_stage_disconnect", {}));
  await report("stage", {answers: answers, events: seen});
})().catch(error => report("stage", {error: String(error)}));
</script>
"""


def refused(command):
    return {"ok": False, "error": "Command %s not allowed by ACL" % command}


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class SecurityTest(DesktopTest):
    simulator = os.environ.get("VELORIANT_STAGE_SIM", "")

    def calls_from(self, base, name, calls):
        self.server.pages["/" + name] = page(CALLS % {"calls": json.dumps(calls), "name": name})
        self.server.visit(base + "/" + name)
        results = self.server.report(name)
        self.assertEqual(results.pop("href"), base + "/" + name)
        return results

    def test_other_pages_are_refused_every_command(self):
        everything = {**OWN_COMMANDS, **FACILITY_COMMANDS, **NEVER_GRANTED}
        remote_bases = [
            "http://127.0.0.1:3000",  # the same server under another host
            "http://localhost:3001",  # another port
            "http://localhost.:3000",  # a look-alike host
        ]
        for base in remote_bases:
            with self.subTest(page=base):
                results = self.calls_from(base, "remote", everything)
                for command in everything:
                    self.assertEqual(results[command], refused(command), command)

    def test_own_pages_reach_no_dialog_or_process_command(self):
        results = self.calls_from("http://localhost:3000", "own", NEVER_GRANTED)
        for command in NEVER_GRANTED:
            self.assertEqual(results[command], refused(command), command)

    def test_an_own_page_framed_by_another_page_gets_no_way_in(self):
        self.server.pages["/framed"] = page(FRAMED)
        self.visit("/framer", page(FRAMER), url_base="http://127.0.0.1:3001")
        self.assertEqual(self.server.report("framed"), {
            "interface": "undefined", "ownDocument": "ignored",
            "topInterface": "threw SecurityError"})

    def test_malformed_calls_are_answered_and_the_app_serves_on(self):
        self.visit("/raw", page(RAW_CALLS))
        results = self.server.report("raw")
        self.assertNotIn("error", results)
        missing_host = ("invalid args `host` for command `%s`: command %s missing required "
                        "key host")
        self.assertEqual(results, {
            "deepPayload": "0" + json.dumps(
                "invalid args `event` for command `plugin:event|emit`: nesting deeper than "
                "128 levels"),
            "deepHost": "0" + json.dumps(
                "invalid args `host` for command `propresenter_rest_get`: nesting deeper than "
                "128 levels"),
            "notJson": "0" + json.dumps(missing_host % (("propresenter_stage_connect",) * 2)),
            "afterwards": {"ok": True, "value": "Veloriant AI"},
        })

    def test_the_stage_password_appears_nowhere(self):
        if not os.path.exists(self.simulator):
            self.skipTest("VELORIANT_STAGE_SIM does not name the built simulator")
        simulator = Simulator(self.simulator, 0, ["--password", "another one"])
        try:
            closed = "127.0.0.1:%d" % free_port()
            self.visit("/stage", page(STAGE % {"password": json.dumps(PASSWORD),
                                               "wrong": json.dumps(simulator.host),
                                               "closed": json.dumps(closed)}))
            result = self.server.report("stage")
        finally:
            simulator.stop()
        self.assertNotIn("error", result)
        self.assertEqual(result["answers"], [{"ok": True, "value": None}] * 3)
        # The simulator may also end the refused link before the second connect.
        statuses = [event.get("status") for event in result["events"]
                    if event.get("status") != "disconnected"]
        self.assertEqual(statuses, ["connected", "error", "error"])
        with open(self.desktop.log, encoding="utf-8", errors="replace") as log:
            output = log.read()
        for form in (PASSWORD, json.dumps(PASSWORD), PASSWORD.split("-")[0]):
            with self.subTest(form=form):
                self.assertNotIn(form, json.dumps(result, ensure_ascii=False))
                self.assertNotIn(form, json.dumps(result))
                self.assertNotIn(form, output)


if __name__ == "__main__":
    unittest.main()
