"""Serves the demo page's files beside the test pages, and runs the stage simulator.

DemoSite is the harness's page server plus: the files of web/demo (the client
under /client/) with their content types, since module scripts need them;
requests for /ready recorded as "ready" reports; and /signal/<name>, which
answers only once the test calls signal(name), for pages that wait for a step
of the test.
"""

import mimetypes
import os
import posixpath
import subprocess
import threading
import unittest
import urllib.parse
import urllib.request

from harness import WAIT, Desktop, DesktopTest, PageServer

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DEMO = os.path.join(SOURCE, "web", "demo")
TYPES = {".js": "text/javascript", ".css": "text/css", ".html": "text/html; charset=utf-8"}


def demo_file(url_path):
    """The file under web/demo that `url_path` names, or None."""
    relative = posixpath.normpath(urllib.parse.unquote(url_path)).lstrip("/")
    if relative.startswith(".."):
        return None
    path = os.path.join(DEMO, relative or "index.html")
    return path if os.path.isfile(path) else None


class DemoSite(PageServer):
    def __init__(self):
        self.signals = {}
        self.signals_lock = threading.Lock()
        super().__init__()

    def _signal_event(self, name):
        with self.signals_lock:
            return self.signals.setdefault(name, threading.Event())

    def signal(self, name):
        self._signal_event(name).set()

    def _handler(self):
        site = self
        base = super()._handler()

        class Handler(base):
            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                if url.path in site.pages or url.path == "/next":
                    return base.do_GET(self)
                if url.path.startswith("/signal/"):
                    name = url.path[len("/signal/"):]
                    arrived = site._signal_event(name).wait(WAIT)
                    if arrived:  # each signal lets one request through
                        with site.signals_lock:
                            site.signals.pop(name, None)
                    return self._send(200 if arrived else 504, b"", "text/plain")
                if url.path == "/ready":
                    site._reports("ready").put(urllib.parse.parse_qs(url.query))
                path = demo_file(url.path)
                if path is None:
                    return self._send(404, b"not found", "text/plain")
                kind = (TYPES.get(os.path.splitext(path)[1]) or mimetypes.guess_type(path)[0]
                        or "application/octet-stream")
                with open(path, "rb") as file:
                    return self._send(200, file.read(), kind)

        return Handler


class DemoTest(DesktopTest):
    """The app on the hub page of a DemoSite, with stage simulators at hand."""

    simulator = os.environ.get("VELORIANT_STAGE_SIM", "")

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(cls.app):
            raise unittest.SkipTest("VELORIANT_APP does not name the built app")
        if not os.path.exists(cls.simulator):
            raise unittest.SkipTest("VELORIANT_STAGE_SIM does not name the built simulator")
        cls.simulators = []
        cls.server = DemoSite()
        cls.desktop = Desktop(cls.app, cls.artifacts, cls.__name__)
        try:
            cls.desktop.launch()
        except BaseException:
            cls.desktop.close()
            cls.server.close()
            raise

    @classmethod
    def tearDownClass(cls):
        for simulator in cls.simulators:
            simulator.stop()
        super().tearDownClass()

    def visit(self, path, html, query=""):
        """Serves `html` at `path` and sends the window there, with `query`."""
        self.server.pages[path] = html
        self.server.visit("http://localhost:3000" + path + query)

    def start_simulator(self, *options, port=0):
        simulator = Simulator(self.simulator, port, options)
        self.simulators.append(simulator)
        return simulator


class Simulator:
    """One stage-sim process on 127.0.0.1."""

    def __init__(self, executable, port, options):
        self.process = subprocess.Popen([executable, "--port", str(port), *options], text=True,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.process.stdout.readline().strip()
        if not line.startswith("listening 127.0.0.1:"):
            self.stop()
            raise AssertionError("the stage simulator did not start: %r" % line)
        self.port = int(line.rsplit(":", 1)[1])
        self.host = "127.0.0.1:%d" % self.port

    def get(self, path):
        with urllib.request.urlopen("http://%s/%s" % (self.host, path), timeout=WAIT) as answer:
            return answer.read()

    def stop(self):
        """Ends the simulator as a signal does: it closes its links first."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
