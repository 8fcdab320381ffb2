"""Quitting: while the app is busy (a live stage link, a REST call that its peer never answers,
and for a signal the save dialog as well), the app ends promptly with status 0, the stage display
receives a Close frame, and no file appears where the dialog pointed. A name lookup that never
ends does not hold the quit. What the page stored in its last moment is kept, by every way out."""

import json
import os
import random
import signal
import socket
import subprocess
import threading
import time
import unittest

from harness import WAIT, DesktopTest, page, wait_until
from stage_peer import CLOSE, StagePeer, read_frame, text_frame

QUIT_BOUND = 2  # seconds from the request to quit to the end of the process

BUSY = """
<p id="state">starting</p>
<script>
const show = text => { document.getElementById("state").textContent = text; };
(async () => {
  await ipc().listen("propresenter:status", async message => {
    show("stage link " + message.payload.status);
    if (message.payload.status !== "authed") return;
    // Neither of these ends by itself: the REST peer never answers, the dialog waits for a user.
    attempt("propresenter_rest_get", {host: "%(rest)s", path: "v1/status/slide"});
    if (%(save)s) attempt("save_png_with_dialog", {defaultName: "qr.png", bytes: [137, 80, 78, 71]});
    show("stage link authed, a REST call waiting" + (%(save)s ? ", the save dialog open" : ""));
    await report("busy", {});
  });
  await attempt("propresenter_stage_connect", {host: "%(stage)s", password: "pw"});
})();
</script>
"""

def listener():
    server = socket.create_server(("127.0.0.1", 0))
    return server, "127.0.0.1:%d" % server.getsockname()[1]


class AcceptingStage:
    """A stage display for one link: it accepts any password and records the opcode of every
    frame the link sends until the connection ends."""

    def __init__(self):
        self.opcodes = []
        self.ended = threading.Event()
        self.peer = StagePeer(self._serve, once=True)
        self.host = self.peer.host

    def _serve(self, connection, incoming):
        try:
            while (frame := read_frame(incoming)) is not None:
                opcode, payload = frame
                self.opcodes.append(opcode)
                if opcode == 0x1 and json.loads(payload).get("acn") == "ath":
                    connection.sendall(text_frame('{"acn":"ath","ath":true,"err":""}'))
        finally:
            self.ended.set()

    def close(self):
        self.peer.close()


class SilentPeer:
    """A REST peer that reads a request and never answers it."""

    def __init__(self):
        self.listener, self.host = listener()
        self.asked = threading.Event()
        self.connection = None
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        try:
            self.connection, _ = self.listener.accept()
        except OSError:
            return
        request = b""
        while b"\r\n\r\n" not in request:
            chunk = self.connection.recv(4096)
            if not chunk:
                return
            request += chunk
        self.asked.set()

    def close(self):
        self.listener.close()
        if self.connection:
            self.connection.close()


class QuitWhileBusyTest(DesktopTest):
    def make_busy(self, with_dialog):
        """Sends the window to a page that links to a new stage peer and calls a silent REST
        peer (and opens the save dialog); returns the stage peer once all of it is under way."""
        stage, silent = AcceptingStage(), SilentPeer()
        self.addCleanup(stage.close)
        self.addCleanup(silent.close)
        values = {"stage": stage.host, "rest": silent.host, "save": json.dumps(with_dialog)}
        self.visit("/busy", page(BUSY % values))
        self.server.report("busy")
        self.assertTrue(silent.asked.wait(WAIT), "the REST call did not reach its peer")
        return stage

    def point_dialog_at(self, target):
        """Types `target` into the open save dialog's name field, without confirming it."""
        dialog = wait_until(self.desktop.dialogs, "the save dialog")[0]
        self.desktop.xdotool("windowfocus", "--sync", dialog)
        self.desktop.xdotool("key", "--clearmodifiers", "ctrl+a")
        self.desktop.xdotool("type", "--delay", "20", target)

    def sigterm(self):
        # As at a logout: the whole session, the web engine's processes too.
        os.killpg(self.desktop.process.pid, signal.SIGTERM)

    def test_quitting_while_busy_is_prompt_and_clean(self):
        cases = [
            ("ctrl+q", lambda: self.desktop.keys("ctrl+q"), False),
            ("sigterm with the save dialog open", self.sigterm, True),
            ("ctrl+w", lambda: self.desktop.keys("ctrl+w"), False),
        ]
        for name, quit_app, with_dialog in cases:
            with self.subTest(name):
                if self.desktop.process.poll() is not None:
                    self.desktop.stop_app()  # the web engine's helpers of the last run
                    self.desktop.launch()
                stage = self.make_busy(with_dialog)
                target = os.path.join(self.desktop.root, "quit-%s.png" % name.split()[0])
                if with_dialog:
                    self.point_dialog_at(target)
                before = set(os.listdir(self.desktop.root))
                self.desktop.screenshot("quit-busy-" + name.split()[0])

                asked = time.monotonic()
                quit_app()
                try:
                    status = self.desktop.process.wait(timeout=asked + QUIT_BOUND - time.monotonic())
                except subprocess.TimeoutExpired:
                    self.desktop.stop_app()
                    self.fail("the app was still running %d s after %s" % (QUIT_BOUND, name))
                self.assertEqual(status, 0)
                self.assertTrue(stage.ended.wait(WAIT), "the stage link's connection stayed open")
                self.assertEqual(stage.opcodes[-1:], [CLOSE],
                                 "the stage display saw no Close before the connection ended")
                self.assertFalse(os.path.exists(target))
                self.assertEqual(set(os.listdir(self.desktop.root)), before)


# Counts its loads in local storage, then tells the test, which quits the app at once.
STORE = """
<script>
const before = Number(localStorage.getItem("loads"));
localStorage.setItem("loads", String(before + 1));
report("stored", before);
</script>
"""


class StoredBeforeQuitTest(DesktopTest):
    """The app under a session bus of its own that ends with it, as at a logout: the engine's
    processes lose that bus as soon as the app has gone, so only what they wrote before then is
    kept."""

    wrapper = ("dbus-run-session", "--")

    @classmethod
    def prepare_desktop(cls, desktop):
        cls.server.pages["/"] = page(STORE)

    def app_pid(self):
        wrapper = self.desktop.process.pid
        with open("/proc/%d/task/%d/children" % (wrapper, wrapper)) as children:
            for child in children.read().split():
                if os.path.realpath("/proc/%s/exe" % child) == os.path.realpath(self.desktop.app):
                    return int(child)
        raise AssertionError("the app is not running under dbus-run-session")

    def test_what_the_page_stored_last_survives_every_way_out(self):
        quits = [
            ("ctrl+q", lambda: self.desktop.keys("ctrl+q")),
            ("ctrl+w", lambda: self.desktop.keys("ctrl+w")),
            ("sigterm", lambda: os.kill(self.app_pid(), signal.SIGTERM)),
        ]
        loads = self.server.report("stored") + 1
        lost = []
        for _ in range(8):
            for name, quit_app in quits:
                quit_app()
                self.assertEqual(self.desktop.wait_exit(), 0, name)
                self.desktop.stop_app()  # the session's last processes
                self.desktop.launch(self.wrapper)
                counted = self.server.report("stored")
                if counted != loads:
                    lost.append(name)
                loads = counted + 1
        self.assertEqual(lost, [], "the last write before these quits was lost")


class Resolver:
    """A name server on a loopback address of its own that takes every query and answers none."""

    def __init__(self):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        for _ in range(20):
            self.address = "127.%d.%d.%d" % tuple(random.randrange(1, 255) for _ in range(3))
            try:
                self.socket.bind((self.address, 53))
                break
            except OSError:
                continue
        self.asked = threading.Event()
        threading.Thread(target=self._take, daemon=True).start()

    def _take(self):
        while True:
            try:
                query, _ = self.socket.recvfrom(512)
            except OSError:
                return
            if b"\x09localhost\x00" in query[12:]:
                self.asked.set()

    def close(self):
        self.socket.close()


LOOKUP = """
<script>
attempt("propresenter_stage_connect", {host: "localhost:49186", password: "pw"})
  .then(result => report("connecting", result));
</script>
"""


@unittest.skipUnless(os.geteuid() == 0, "needs root: a private mount namespace and port 53")
class QuitDuringLookupTest(DesktopTest):
    """The app in a mount namespace of its own whose resolver is `Resolver`, so that looking up
    "localhost" (the one name a host may give) waits for minutes."""

    @classmethod
    def prepare_desktop(cls, desktop):
        cls.resolver = Resolver()
        files = {"nsswitch.conf": "hosts: dns\n",
                 "resolv.conf": "nameserver %s\noptions timeout:30 attempts:5\n"
                 % cls.resolver.address}
        for name, text in files.items():
            with open(os.path.join(desktop.root, name), "w") as file:
                file.write(text)
        cls.wrapper = ("unshare", "--mount", "--", "sh", "-c",
                       'mount --bind "$1" /etc/nsswitch.conf && mount --bind "$2" /etc/resolv.conf'
                       ' && shift 2 && exec "$@"', "sh",
                       os.path.join(desktop.root, "nsswitch.conf"),
                       os.path.join(desktop.root, "resolv.conf"))

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.resolver.close()

    def test_quitting_abandons_a_lookup_that_never_ends(self):
        self.visit("/lookup", page(LOOKUP))
        self.assertEqual(self.server.report("connecting"), {"ok": True, "value": None})
        self.assertTrue(self.resolver.asked.wait(WAIT), "the app did not look up localhost")
        asked = time.monotonic()
        os.kill(self.desktop.process.pid, signal.SIGTERM)  # the app, after the wrapper's execs
        try:
            status = self.desktop.process.wait(timeout=asked + QUIT_BOUND - time.monotonic())
        except subprocess.TimeoutExpired:
            self.fail("the app was still running %d s after SIGTERM" % QUIT_BOUND)
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
