"""A call is judged by the document that made it, under every navigation: a
remote document that keeps calling while the window loads an own page is
refused every call until it is gone, and an own document that stays on screen
keeps its commands when a navigation leaves it in place."""

import json
import socket
import threading
import unittest

from harness import WAIT, Answer, DesktopTest, page

OWN = "http://localhost:3000"

# Calls a command every 10 ms, rotating through `calls`, and reports each
# outcome as `name`; once `after` outcomes are in, runs `then`. Reports are
# sent as keep-alive requests, the only kind the engine sends for a document
# while the window loads the next one.
CALLER = """
<script>
(async () => {
  const calls = %(calls)s;
  for (let n = 0; ; ++n) {
    const [cmd, args] = calls[n %% calls.length];
    const outcome = await attempt(cmd, args);
    fetch("/report/%(name)s", {method: "POST", keepalive: true,
                               body: JSON.stringify({cmd: cmd, outcome: outcome})}).catch(() => {});
    if (n + 1 === %(after)d) { %(then)s }
    await new Promise(resolve => setTimeout(resolve, 10));
  }
})();
</script>
"""

# Reports the outcome of one command once loaded.
ARRIVED = """
<script>
attempt("plugin:app|name", {}).then(outcome => report("arrived", outcome));
</script>
"""

# A page that subscribes to a ping once loaded; each time it is shown it makes a
# call, pings itself and reports both, and whether it came from the
# back/forward cache.
CACHED = """
<script>
const heard = [];
let pinged = () => {};
const subscribed = ipc().listen("veloriant-e2e:ping", message => {
  heard.push(message.payload);
  pinged();
});
addEventListener("pageshow", async event => {
  await subscribed;
  const outcome = await attempt("plugin:app|name", {});
  const ping = new Promise(resolve => { pinged = resolve; });
  await ipc().invoke("plugin:event|emit", {event: "veloriant-e2e:ping", payload: event.persisted});
  await within(ping, "the ping").catch(() => {});
  await report("cached", {restored: event.persisted, outcome: outcome, heard: heard});
});
</script>
"""


def refused(command):
    return {"ok": False, "error": "Command %s not allowed by ACL" % command}


NAME_ANSWER = {"ok": True, "value": "Veloriant AI"}


class LanPeer:
    """A ProPresenter stand-in on loopback that counts the connections it gets."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.host = "127.0.0.1:%d" % self.listener.getsockname()[1]
        self.connections = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.connections += 1
            connection.close()

    def close(self):
        self.listener.close()


class Hold:
    """Holds an answer back until the test lets it go; says when it is reached."""

    def __init__(self):
        self.reached = threading.Event()
        self.released = threading.Event()

    def __call__(self):
        self.reached.set()
        self.released.wait(WAIT)

    def wait_reached(self, what):
        if not self.reached.wait(WAIT):
            raise AssertionError("the window never asked for %s" % what)


class CallersTest(DesktopTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.peer = LanPeer()
        cls.calls = [
            ["propresenter_rest_get", {"host": cls.peer.host, "path": "v1/version"}],
            ["plugin:path|resolve_directory", {"directory": "home", "path": ""}],
            ["plugin:app|name", {}],
        ]

    @classmethod
    def tearDownClass(cls):
        cls.peer.close()
        super().tearDownClass()

    def caller(self, name, then, calls=None):
        return page("", CALLER % {"calls": json.dumps(calls or self.calls), "name": name,
                                  "after": 1, "then": then})

    def outcomes(self, name, count):
        return [self.server.report(name) for _ in range(count)]

    def assert_all_refused(self, outcomes):
        for seen in outcomes:
            self.assertEqual(seen["outcome"], refused(seen["cmd"]))

    def test_a_remote_document_is_refused_until_the_own_page_replaces_it(self):
        """The window loads an own page slowly while the remote document goes on calling."""
        arrived_page = page("", ARRIVED)
        cases = [
            # (the remote page, where it sends the window, whether the server answers that
            # with a redirect to an own page or with an own page itself)
            ("http://localhost:3001", "http://localhost:3001/hop", True),  # remote -> own
            ("http://127.0.0.1:3001", OWN + "/hop", True),  # own -> own, another site's process
            ("http://localhost:3001", OWN + "/slow", False),  # own
        ]
        self.server.pages["/arrived"] = arrived_page
        for n, (remote, destination, redirects) in enumerate(cases):
            with self.subTest(remote=remote, destination=destination):
                name = "calls-%d" % n
                hold = Hold()
                self.server.pages["/hop" if redirects else "/slow"] = (
                    Answer(302, {"Location": OWN + "/arrived"}, before=hold) if redirects else
                    Answer(200, body=arrived_page.encode(), before=hold))
                self.visit("/" + name, self.caller(name, "location.href = %s;" %
                                                   json.dumps(destination)), url_base=remote)
                hold.wait_reached(destination)
                before = self.server.reports_so_far(name)
                during = self.outcomes(name, 20)
                hold.released.set()
                arrived = self.server.report("arrived")
                self.assert_all_refused(before + during + self.server.reports_so_far(name))
                self.assertEqual(arrived, NAME_ANSWER)
        self.assertEqual(self.peer.connections, 0)

    def test_going_back_to_an_own_page_in_the_back_forward_cache(self):
        """The engine keeps the pages it leaves, own and remote alike, and shows them again on
        history.back() without loading them: the remote document is refused until it goes, and
        the own one calls as itself again and hears its events again."""
        self.visit("/cached", page("", CACHED))
        self.assertEqual(self.server.report("cached"),
                         {"restored": False, "outcome": NAME_ANSWER, "heard": [False]})
        self.visit("/elsewhere", self.caller("elsewhere", "history.back();"),
                   url_base="http://localhost:3001")
        self.assertEqual(self.server.report("cached"),
                         {"restored": True, "outcome": NAME_ANSWER, "heard": [False, True]})
        self.assert_all_refused(self.server.reports_so_far("elsewhere"))
        self.assertEqual(self.peer.connections, 0)

    def test_an_own_page_stays_and_keeps_its_commands_when_a_navigation_does_not_commit(self):
        cases = {
            "no content": Answer(204),
            "a download": Answer(200, {"Content-Type": "application/octet-stream",
                                       "Content-Disposition": "attachment; filename=x.bin"},
                                 b"\0" * 16),
        }
        for n, (kind, answer) in enumerate(cases.items()):
            with self.subTest(answer=kind):
                name = "stays-%d" % n
                answered = threading.Event()
                answer.before = answered.set
                self.server.pages["/leave"] = answer
                # Nothing listens there: the relay's own error, not a refusal.
                calls = [["propresenter_rest_get", {"host": "127.0.0.1:9", "path": "v1/version"}],
                         *self.calls[1:]]
                self.visit("/" + name, self.caller(name, "location.href = %s;" % json.dumps(
                    "http://localhost:3001/leave"), calls))
                if not answered.wait(WAIT):
                    raise AssertionError("the window never asked for the address")
                for seen in self.server.reports_so_far(name) + self.outcomes(name, 20):
                    if seen["cmd"] == "propresenter_rest_get":
                        self.assertFalse(seen["outcome"]["ok"])
                        self.assertNotIn("not allowed", seen["outcome"]["error"])
                    else:
                        self.assertTrue(seen["outcome"]["ok"], seen)


if __name__ == "__main__":
    unittest.main()
