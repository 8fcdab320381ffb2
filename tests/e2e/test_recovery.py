"""The window's page comes back by itself: after its content process ends, and
once a site that could not be reached answers. The built-in pages shown
meanwhile get nothing through the bridge.

The built-in pages are not served here, so the tests read them through the web
engine's remote inspector, which the app offers on a loopback port when
WEBKIT_INSPECTOR_HTTP_SERVER names one."""

import base64
import errno
import http.server
import json
import os
import re
import shutil
import signal
import socket
import ssl
import struct
import tempfile
import threading
import time
import unittest
import urllib.request

from demo_site import Simulator
from harness import PORT_WAIT, WAIT, DesktopTest, PageServer, page, run, wait_until
from test_security import free_port

STOPPED = "The page stopped"
UNREACHABLE = "The page could not be loaded"
UNTRUSTED = "The connection is not secure"
PROBE = "plugin:app|name"
# Seconds: a connection to the inspector made while the page changes is never
# answered, so a page is asked again after this.
INSPECTOR_WAIT = 5
# What asking a page that is changing may end in.
PAGE_CHANGING = (OSError, ValueError, AssertionError)

# Reports a fresh marker for each document, the bridge's answer and the first
# slide the document hears of, without connecting the stage link itself.
MARKED = """
<script>
(async () => {
  const marker = crypto.randomUUID();
  const slide = new Promise(resolve => ipc().listen("propresenter:slide", resolve));
  const name = await attempt("plugin:app|name", {});
  await report("marked", {marker: marker, name: name,
                          slide: await within(slide, "a slide")});
})().catch(error => report("marked", {error: String(error)}));
</script>
"""

CONNECT = """
<script>
attempt("propresenter_stage_connect", {host: %s, password: "propresenter"})
  .then(answer => report("connect", answer));
</script>
"""

ARRIVED = "<script>report('arrived', {href: location.href});</script>"

# Sends a form to `action` at once.
FORM = """
<form method="post" action="%s"><input name="field" value="value"></form>
<script>document.forms[0].submit();</script>
"""
NOT_AGAIN = "The app does not load this page again by itself."

# A frame and an image that cannot load, and a load of the window that
# another takes over, which turns into a download.
TAKEN_OVER = """
<iframe src="%(closed)s/frame"></iframe>
<img src="%(closed)s/image.png" alt="">
<script>
location.href = %(held)s;
setTimeout(() => { location.href = %(download)s; }, 300);
</script>
"""


class Inspector:
    """The engine's remote inspector on 127.0.0.1:`port`: evaluates scripts in
    the window's current page. Its protocol runs over a WebSocket, of which
    this speaks the little it needs: unfragmented text messages."""

    def __init__(self, port):
        self.port = port

    def evaluate(self, expression):
        with socket.create_connection(("127.0.0.1", self.port), timeout=INSPECTOR_WAIT) as link:
            stream = link.makefile("rwb")
            target = self._attach(stream)
            command = {"id": 1, "method": "Runtime.evaluate",
                       "params": {"expression": expression, "returnByValue": True}}
            self._send(stream, {"id": 1, "method": "Target.sendMessageToTarget",
                                "params": {"targetId": target, "message": json.dumps(command)}})
            while True:
                message = self._receive(stream)
                if message.get("method") != "Target.dispatchMessageFromTarget":
                    continue
                answer = json.loads(message["params"]["message"])
                if answer.get("id") == 1:
                    result = answer["result"]["result"]
                    if answer["result"].get("wasThrown"):
                        raise AssertionError("the page threw: %r" % result)
                    return result.get("value")

    def _attach(self, stream):
        """Opens the WebSocket of the page the inspector lists; returns the
        page's target."""
        with urllib.request.urlopen("http://127.0.0.1:%d/" % self.port, timeout=WAIT) as answer:
            found = re.search(r"/socket/\d+/\d+/WebPage", answer.read().decode())
        if not found:
            raise ConnectionError("the inspector lists no page")
        stream.write(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                      "Sec-WebSocket-Key: %s\r\n\r\n"
                      % (found.group(0), self.port,
                         base64.b64encode(os.urandom(16)).decode())).encode())
        stream.flush()
        if b" 101 " not in stream.readline():
            raise ConnectionError("the inspector refused the WebSocket")
        while stream.readline() not in (b"\r\n", b""):
            pass
        while True:
            message = self._receive(stream)
            if message.get("method") == "Target.targetCreated":
                return message["params"]["targetInfo"]["targetId"]

    @staticmethod
    def _send(stream, message):
        data = json.dumps(message).encode()
        mask = os.urandom(4)
        if len(data) < 126:
            head = struct.pack("!BB", 0x81, 0x80 | len(data))
        else:
            head = struct.pack("!BBH", 0x81, 0x80 | 126, len(data))
        stream.write(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data)))
        stream.flush()

    @staticmethod
    def _receive(stream):
        first, second = stream.read(2)
        length = second & 0x7F
        if length == 126:
            length = struct.unpack("!H", stream.read(2))[0]
        elif length == 127:
            length = struct.unpack("!Q", stream.read(8))[0]
        data = stream.read(length)
        if first & 0x0F == 8:
            raise ConnectionError("the inspector closed the WebSocket")
        return json.loads(data)

    def page(self):
        """The page shown: its address, title and text, or None while the
        inspector cannot reach it (the page is changing)."""
        try:
            return self.evaluate(
                "({href: location.href, title: document.title, text: document.body.innerText})")
        except PAGE_CHANGING:
            return None

    def wait_for_title(self, title):
        def shown():
            page = self.page()
            return page if page and page["title"] == title else None
        return wait_until(shown, "the page titled %r" % title, interval=0.3)

    def go(self, address):
        """Sends the window to `address` from the page it shows, once that
        page has loaded (it has a title)."""
        def sent():
            shown = self.page()
            if not shown or not shown["title"]:
                return False
            try:
                return self.evaluate("location.href = %s; true" % json.dumps(address))
            except PAGE_CHANGING:
                return False

        wait_until(sent, "a page to send to " + address)

    def invoke(self, command):
        """The page's own `invoke` of `command`: its answer or its refusal. The
        call is made again when the page is replaced before it is answered."""
        call = ("window.probed = null; window.__VELORIANT_IPC__.invoke(%s, {})"
                ".then(value => { probed = {ok: true, value: value}; },"
                "      error => { probed = {ok: false, error: String(error)}; }); 0"
                % json.dumps(command))

        def answer():
            try:
                found = self.evaluate("window.probed === undefined ? 'unasked' : probed")
                if found == "unasked":
                    self.evaluate(call)
                    return None
                return found
            except PAGE_CHANGING:
                return None

        return wait_until(answer, "the answer to " + command, interval=0.3)


class InspectedTest(DesktopTest):
    """The app with its remote inspector on a free loopback port."""

    @classmethod
    def prepare_desktop(cls, desktop):
        port = free_port()
        desktop.env["WEBKIT_INSPECTOR_HTTP_SERVER"] = "127.0.0.1:%d" % port
        cls.inspector = Inspector(port)

    def assert_builtin_page(self, shown, address):
        """`shown` is a built-in page about `address`, and the bridge refuses it
        like any page that is not one of the app's own."""
        self.assertEqual(shown["href"], "about:blank")
        self.assertIn(address, shown["text"])
        self.assertIn("Try again", shown["text"])
        self.assertEqual(self.inspector.invoke(PROBE), {
            "ok": False, "error": "Command %s not allowed by ACL" % PROBE})


class ContentProcessTest(InspectedTest):
    simulator = os.environ.get("VELORIANT_STAGE_SIM", "")

    def end_content_process(self):
        """Kills the app's web content process as the kernel's memory guard
        would."""
        app = str(self.desktop.process.pid)

        def content_processes():
            found = []
            for pid in filter(str.isdigit, os.listdir("/proc")):
                try:
                    with open("/proc/%s/stat" % pid) as stat:
                        name, _, rest = stat.read().rpartition(")")
                except OSError:
                    continue
                if name.endswith("(WebKitWebProces") and rest.split()[1] == app:
                    found.append(int(pid))
            return found

        for pid in wait_until(content_processes, "the web content process"):
            os.kill(pid, signal.SIGKILL)

    def test_the_page_is_loaded_again_until_its_process_ends_three_times_in_a_minute(self):
        if not os.path.exists(self.simulator):
            self.skipTest("VELORIANT_STAGE_SIM does not name the built simulator")
        simulator = Simulator(self.simulator, 0, ["--interval-ms", "200"])
        self.addCleanup(simulator.stop)
        self.visit("/connect", page(CONNECT % json.dumps(simulator.host)))
        self.assertEqual(self.server.report("connect"), {"ok": True, "value": None})
        self.visit("/marked", page(MARKED))

        markers = set()

        def end_three_times():
            for _ in range(3):
                marked = self.server.report("marked")
                self.assertEqual(marked["name"], {"ok": True, "value": "Veloriant AI"}, marked)
                # The stage link lives on in the app, and the new document hears it.
                self.assertIn("current", marked["slide"]["payload"])
                self.assertNotIn(marked["marker"], markers, "the page was not loaded again")
                markers.add(marked["marker"])
                self.end_content_process()
            # The third end within a minute: the page is not loaded again.
            return self.inspector.wait_for_title(STOPPED)

        shown = end_three_times()
        self.desktop.screenshot("stopped-page")
        self.assert_builtin_page(shown, "http://localhost:3000/marked")
        self.inspector.evaluate("document.querySelector('a').click()")  # "Try again"

        end_three_times()
        self.desktop.keys("ctrl+r")  # Reload tries the page again, too
        self.assertNotIn(self.server.report("marked")["marker"], markers)


class UnreachableSiteTest(InspectedTest):
    serve_at_launch = False

    @classmethod
    def prepare_desktop(cls, desktop):
        super().prepare_desktop(desktop)
        # Until the page server starts, the port is held without listening, so
        # that the app is refused whatever else runs on this machine.
        cls.holder = socket.socket()
        deadline = time.monotonic() + PORT_WAIT
        while True:
            try:
                cls.holder.bind(("127.0.0.1", 3000))
                break
            except OSError as error:
                if error.errno != errno.EADDRINUSE or time.monotonic() > deadline:
                    raise
                time.sleep(0.5)

    @classmethod
    def tearDownClass(cls):
        cls.holder.close()
        super().tearDownClass()

    def test_the_built_in_page_stands_in_until_the_site_answers(self):
        shown = self.inspector.wait_for_title(UNREACHABLE)
        self.desktop.screenshot("unreachable-page")
        self.assert_builtin_page(shown, "http://localhost:3000/")
        self.assertIn("refused", shown["text"])

        self.holder.close()
        type(self).server = PageServer()
        self.server.pages["/"] = page(ARRIVED)
        # Retries come at a growing interval, the longest 5 s.
        self.assertEqual(self.server.report("arrived", timeout=90),
                         {"href": "http://localhost:3000/"})



class LoadFailureTest(InspectedTest):
    def serve_downloads(self):
        """A server on a loopback port that answers every address with a file
        to download, "/held" only once the test ends; returns its address
        and the paths it was asked for."""
        asked = []
        release = threading.Event()

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *arguments):
                pass

            def do_GET(self):
                asked.append(self.path)
                if self.path == "/held":
                    release.wait(WAIT)
                try:
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Disposition", "attachment; filename=slides.bin")
                    self.send_header("Content-Length", "6")
                    self.end_headers()
                    self.wfile.write(b"slides")
                except OSError:
                    pass  # the engine gave the held load up long ago

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        self.addCleanup(release.set)
        return "http://127.0.0.1:%d" % server.server_address[1], asked

    def test_only_a_failed_load_of_the_window_itself_is_a_failure(self):
        base, asked = self.serve_downloads()
        self.server.pages["/taken-over"] = page(TAKEN_OVER % {
            "closed": "http://127.0.0.1:%d" % free_port(),
            "held": json.dumps(base + "/held"), "download": json.dumps(base + "/file")})
        self.inspector.go("http://localhost:3000/taken-over")

        # The download asks where to save it.
        saved = os.path.join(self.desktop.root, "slides.bin")
        dialog = wait_until(self.desktop.dialogs, "the download's save dialog")[0]
        self.desktop.xdotool("windowfocus", "--sync", dialog)
        self.desktop.xdotool("key", "--clearmodifiers", "ctrl+a")
        self.desktop.xdotool("type", "--delay", "20", saved)
        self.desktop.xdotool("key", "--clearmodifiers", "Return")
        wait_until(lambda: os.path.exists(saved), "the download")
        self.assertEqual(asked, ["/held", "/file"])
        # The window is still on the page that started both loads, with the
        # frame and the image that failed.
        self.assertEqual(self.inspector.page()["href"], "http://localhost:3000/taken-over")

    def test_a_failed_load_that_would_not_come_back_the_same_is_not_tried_again(self):
        """Only http and https pages asked for without a form's data are loaded again by
        themselves; the built-in page says so for the others."""
        nowhere = "127.0.0.1:%d" % free_port()
        cases = [
            ("a form sent with POST", "/form", page(FORM % ("http://%s/posted" % nowhere)),
             "http://%s/posted" % nowhere),
            ("another scheme", "/other", page("<script>location.href = %s;</script>" %
                                              json.dumps("ftp://%s/file" % nowhere)),
             "ftp://%s/file" % nowhere),
        ]
        for name, path, html, failed in cases:
            with self.subTest(name):
                self.server.pages[path] = html
                self.inspector.go("http://localhost:3000" + path)

                def about_the_failure():
                    shown = self.inspector.page()
                    return shown if shown and failed in shown["text"] else None

                shown = wait_until(about_the_failure, "the built-in page about " + failed)
                self.assertEqual(shown["title"], UNREACHABLE)
                self.assert_builtin_page(shown, failed)
                self.assertIn(NOT_AGAIN, shown["text"])


class UntrustedSiteTest(InspectedTest):
    """An app of its own: the built-in page this case ends on loads the site
    again every few seconds, and a retry that falls due while a next case sends
    the window elsewhere would take the window back from it."""

    def serve_with_a_certificate_of_its_own(self):
        """An https server on a loopback port whose certificate nobody signed;
        returns its address and the list of requests it gets."""
        folder = tempfile.mkdtemp(prefix="veloriant-e2e-tls-")
        self.addCleanup(shutil.rmtree, folder)
        key, certificate = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
        run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
             "-subj", "/CN=localhost", "-keyout", key, "-out", certificate])
        requests = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requests.append(self.path)
                self.send_error(404)

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        return "https://127.0.0.1:%d/" % server.server_address[1], requests

    def test_a_site_whose_certificate_is_not_trusted_is_never_opened(self):
        address, requests = self.serve_with_a_certificate_of_its_own()
        self.inspector.go(address)
        shown = self.inspector.wait_for_title(UNTRUSTED)
        self.desktop.screenshot("untrusted-site-page")
        self.assert_builtin_page(shown, address)
        self.assertIn("not signed by an authority this computer trusts", shown["text"])
        self.assertIn("never bypasses", shown["text"])
        self.assertEqual(requests, [])


if __name__ == "__main__":
    unittest.main()
