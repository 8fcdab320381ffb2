"""The page-side client (clients/js) in the real window, against the stage simulator."""

import json
import os
import queue
import shutil
import socket
import struct
import subprocess
import tempfile
import unittest
import urllib.parse

from demo_site import DemoTest
from harness import WAIT, page, wait_until
from stage_peer import StagePeer, read_frame


# Test pages import the client as the web app would, as an ES module.
def module_page(script):
    return page("", head='<script type="module">\n' + script + "\n</script>")


BASICS = """
import * as client from "/client/veloriant.js";
(async () => {
  const result = {isDesktop: client.isDesktop()};
  await within(client.whenDesktopReady(), "whenDesktopReady");
  result.version = await client.invoke("plugin:app|version");
  result.unknown = await client.invoke("no_such_command").then(value => ({value}), error => ({error}));

  const pings = [];
  let first;
  const firstArrived = new Promise(resolve => { first = resolve; });
  const unlisten = await client.listen("veloriant-e2e:ping", message => { pings.push(message); first(); });
  await client.invoke("plugin:event|emit", {event: "veloriant-e2e:ping", payload: {n: 1}});
  await within(firstArrived, "the first ping");
  await unlisten();
  let sentinelArrived;
  const sentinel = new Promise(resolve => { sentinelArrived = resolve; });
  await client.listen("veloriant-e2e:sentinel", sentinelArrived);
  await client.invoke("plugin:event|emit", {event: "veloriant-e2e:ping", payload: {n: 2}});
  await client.invoke("plugin:event|emit", {event: "veloriant-e2e:sentinel", payload: null});
  await within(sentinel, "the sentinel");
  result.pings = pings;

  // Refused by the address check, before any connection is tried.
  const refusal = await client.stageConnect("8.8.8.8:49186", "x").catch(error => error);
  result.refusal = refusal;
  result.connectStageRefused = await client.connectStage({host: "8.8.8.8:49186", password: "x"})
    .then(() => "resolved", error => error);
  await report("basics", result);
})().catch(error => report("basics", {error: String(error)}));
"""

REST = """
import * as client from "/client/veloriant.js";
(async () => {
  const host = new URLSearchParams(location.search).get("host");
  const slide = await client.restGet(host, "v1/status/slide").then(value => ({value}), error => ({error}));
  const absolute = await client.restGet(host, "http://" + host + "/v1/status/slide")
    .then(value => ({value}), error => ({error}));
  await report("rest", {slide, absolute});
})().catch(error => report("rest", {error: String(error)}));
"""

SAVE = """
import * as client from "/client/veloriant.js";
import { canvasPng, drawQr } from "/qr_png.js";
(async () => {
  const canvas = document.createElement("canvas");
  const matrix = drawQr(canvas, "https://app.veloriant.ai/ \u2014 \u2713", 4);
  const bytes = await canvasPng(canvas);
  await report("qr", {size: matrix.size, bytes: Array.from(bytes)});
  const saved = await client.savePng("qr-code.png", bytes).then(value => ({value}), error => ({error}));
  await report("saved", saved);
})().catch(error => report("qr", {error: String(error)}));
"""

# Reports every status, slide, scheduled retry and give-up as one stream, in order.
STAGE = """
import * as client from "/client/veloriant.js";
const query = new URLSearchParams(location.search);
const options = JSON.parse(query.get("options"));
// One report after the other, so that they arrive in the order they happened.
let reported = Promise.resolve();
const events = (kind, data) =>
  (reported = reported.then(() => report("stage", Object.assign({kind}, data))));
(async () => {
  await client.onStatus(status => events("status", status));
  await client.onSlide(slide => events("slide", slide));
  const connection = await client.connectStage(Object.assign({
    onRetry: delay => events("retry", {delay}),
    onGiveUp: reason => events("gaveup", {reason}),
    onSource: source => events("source", {source}),
  }, options));
  await fetch("/signal/stop");
  await connection.stop();
  await events("stopped", {});
})().catch(error => events("failed", {error: String(error)}));
"""


def read_and_reset(connection, incoming):
    """A stage display that reads the authentication request and then resets the connection.
    The link ends with a read failure ("ws error: ...") after "connected", as it does when a
    peer stops answering: the client must retry, not take it for a refused password."""
    read_frame(incoming)
    connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))


class ClientTest(DemoTest):
    def test_invoke_listen_and_refusals(self):
        self.visit("/basics", module_page(BASICS))
        result = self.server.report("basics")
        self.assertNotIn("error", result)
        self.assertIs(result["isDesktop"], True)
        self.assertEqual(result["version"], "0.1.0")
        self.assertEqual(result["unknown"], {"error": "Command no_such_command not found"})
        self.assertEqual([ping["payload"] for ping in result["pings"]], [{"n": 1}])
        self.assertEqual(result["pings"][0]["event"], "veloriant-e2e:ping")
        self.assertIsInstance(result["refusal"], str)
        self.assertIn("8.8.8.8", result["refusal"])
        # connectStage hands the shell's refusal on unchanged.
        self.assertEqual(result["connectStageRefused"], result["refusal"])

    def test_rest_get_relays_the_simulator(self):
        simulator = self.start_simulator("--interval-ms", "0")
        self.visit("/rest", module_page(REST), query="?host=" + simulator.host)
        result = self.server.report("rest")
        self.assertEqual(result["slide"], {"value": json.loads(simulator.get("v1/status/slide"))})
        self.assertEqual(result["absolute"],
                         {"error": "path must be a relative path (e.g. v1/status/slide)"})

    def test_save_png_writes_the_qr_code_through_the_dialog(self):
        target = os.path.join(self.temporary_folder(), "saved-qr.png")
        self.visit("/save", module_page(SAVE))
        qr = self.server.report("qr")
        self.assertNotIn("error", qr)
        self.answer_save_dialog(target)
        self.assertEqual(self.server.report("saved"), {"value": True})
        with open(target, "rb") as file:
            written = file.read()
        self.assertEqual(written, bytes(qr["bytes"]))
        self.assertEqual(written[:8], b"\x89PNG\r\n\x1a\n")
        side = (qr["size"] + 8) * 4  # modules and quiet zone, 4 pixels each
        self.assertEqual(int.from_bytes(written[16:20], "big"), side)
        self.assertEqual(int.from_bytes(written[20:24], "big"), side)

    def answer_save_dialog(self, path):
        """Types `path` into the save dialog that the page opened, and accepts it."""
        def dialog():
            try:
                found = self.desktop.xdotool("search", "--onlyvisible", "--class",
                                             "veloriant-desktop")
            except subprocess.CalledProcessError:  # none found yet
                return None
            others = [window for window in found.split() if window != self.desktop.window]
            return others[0] if others else None

        window = wait_until(dialog, "the save dialog")
        self.desktop.xdotool("windowfocus", "--sync", window)
        self.desktop.xdotool("key", "--clearmodifiers", "ctrl+a")
        self.desktop.xdotool("type", "--clearmodifiers", path)
        self.desktop.xdotool("key", "--clearmodifiers", "Return")

    def expect(self, wanted, what):
        """Takes stage reports until one matches `wanted` (a dict of fields); returns it."""
        return self.take_until(wanted, what)[-1]

    def take_until(self, wanted, what):
        """The stage reports up to and including the first that matches `wanted`."""
        seen = []
        while True:
            try:
                event = self.server._reports("stage").get(timeout=WAIT)
            except queue.Empty:
                raise AssertionError("no %s within %d s; saw %r" % (what, WAIT, seen))
            if event["kind"] == "failed":
                raise AssertionError("the page failed: %s" % event["error"])
            seen.append(event)
            if all(event.get(key) == value for key, value in wanted.items()):
                return seen
            if event["kind"] == "gaveup":
                raise AssertionError("the client gave up: %r" % seen)

    def stage_page(self, host, **options):
        options["host"] = host
        query = "?options=" + urllib.parse.quote(json.dumps(options))
        self.visit("/stage", module_page(STAGE), query=query)

    def temporary_folder(self):
        folder = tempfile.mkdtemp(prefix="veloriant-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def deck(self, *slides):
        path = os.path.join(self.temporary_folder(), "deck.txt")
        with open(path, "w") as file:
            file.write("\n\n".join(slides) + "\n")
        return path

    def test_connect_stage_reconnects_after_the_simulator_restarts(self):
        first_deck = self.deck("First deck", "First deck, second slide")
        second_deck = self.deck("Second deck", "Second deck, second slide")
        # The official API link goes live when ProPresenter answers, the stage link once it
        # accepts the password; "auto" takes the official API where it is served.
        for source, live, went_live in (("stage", "authed", "stage"), ("api", "connected", "api"),
                                        ("auto", "connected", "api")):
            with self.subTest(source=source):
                simulator = self.start_simulator("--interval-ms", "0", "--slides", first_deck)
                port = simulator.port
                self.stage_page(simulator.host, password="propresenter", source=source)
                self.expect({"kind": "status", "status": live}, "the link live")
                self.expect({"kind": "source", "source": went_live}, "the live source")
                self.expect({"kind": "slide", "current": "First deck"}, "the first slide")

                for restart, deck in enumerate((second_deck, first_deck), start=1):
                    simulator.stop()
                    self.expect({"kind": "status", "status": "disconnected"}, "disconnected")
                    # The first wait, also after a reconnection: going live starts it afresh.
                    self.expect({"kind": "retry", "delay": 1000}, "a retry after 1 s")
                    simulator = self.start_simulator("--interval-ms", "0", "--slides", deck,
                                                     port=port)
                    self.expect({"kind": "source", "source": went_live}, "live again")
                    current = "Second deck" if deck == second_deck else "First deck"
                    self.expect({"kind": "slide", "current": current}, "the new simulator's slide")

                self.server.signal("stop")
                self.expect({"kind": "stopped"}, "stop()")
                simulator.stop()

    def test_connect_stage_auto_falls_back_to_the_stage_app_where_the_api_is_missing(self):
        simulator = self.start_simulator("--interval-ms", "0", "--no-api")
        self.stage_page(simulator.host, password="propresenter", source="auto")
        events = self.take_until({"kind": "slide"}, "a slide through the Stage App")
        self.assertEqual([e["kind"] for e in events[:2]], ["status", "status"])
        self.assertIn("(HTTP 404 Not Found)", events[0]["message"])
        self.assertNotIn({"kind": "retry", "delay": 1000}, events)
        self.assertIn({"kind": "source", "source": "stage"}, events)
        self.server.signal("stop")
        self.expect({"kind": "stopped"}, "stop()")

    def test_connect_stage_backs_off_doubling_up_to_the_cap(self):
        # Nothing listens on a port that is bound but not listening.
        unused = socket.socket()
        self.addCleanup(unused.close)
        unused.bind(("127.0.0.1", 0))
        resetting = StagePeer(read_and_reset)
        self.addCleanup(resetting.close)
        failures = {"refused": "127.0.0.1:%d" % unused.getsockname()[1],
                    "read failure": resetting.host}
        for failure, host in failures.items():
            with self.subTest(failure=failure):
                self.stage_page(host, password="propresenter", firstDelayMs=50, maxDelayMs=200)
                delays = []
                for _ in range(5):
                    error = self.expect({"kind": "status", "status": "error"}, "the failure")
                    if failure == "read failure":
                        self.assertTrue(error["message"].startswith("ws error: "), error)
                    delays.append(self.expect({"kind": "retry"}, "a retry")["delay"])
                self.assertEqual(delays, [50, 100, 200, 200, 200])
                self.server.signal("stop")
                self.expect({"kind": "stopped"}, "stop()")

    def test_connect_stage_gives_up_when_the_password_is_refused(self):
        simulator = self.start_simulator("--interval-ms", "0", "--password", "right")
        self.stage_page(simulator.host, password="wrong", firstDelayMs=50)
        events = self.take_until({"kind": "gaveup"}, "the give-up")
        self.assertEqual(events, [
            {"kind": "status", "status": "connected", "message": None},
            {"kind": "status", "status": "error", "message": "Invalid Password"},
            {"kind": "gaveup", "reason": "Invalid Password"},
        ])
        # The client ended the link: the simulator's Close on its way out reaches nobody.
        simulator.stop()
        self.server.signal("stop")
        self.assertEqual(self.take_until({"kind": "stopped"}, "stop()"), [{"kind": "stopped"}])

if __name__ == "__main__":
    unittest.main()
