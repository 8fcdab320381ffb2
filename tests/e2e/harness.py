"""Runs the real desktop app in a private X server against pages served here.

The app (a development build) opens http://localhost:3000/. Every top-level
test page keeps asking the server where to go next, so the test sends the
window from page to page; each page reports what it saw with a POST to
/report/<name>. Pages are served on 127.0.0.1:3000 (as localhost:3000 and as
127.0.0.1:3000) and on 127.0.0.1:3001.
"""

import errno
import http.server
import json
import os
import queue
import shutil
import signal
import subprocess
import tempfile
import threading
import time
import unittest

WAIT = 30  # seconds: the bound on every wait for the app or a page
PORT_WAIT = 240  # seconds: the bound on the wait for the loopback ports

# Helpers every test page gets before its own script.
PAGE_PRELUDE = """
<script>
const ipc = () => window.__VELORIANT_IPC__;
async function attempt(cmd, args) {
  try {
    return {ok: true, value: await window.__VELORIANT_IPC__.invoke(cmd, args)};
  } catch (error) {
    return {ok: false, error: error};
  }
}
async function report(name, data) {
  await fetch("/report/" + name, {method: "POST", body: JSON.stringify(data)});
}
function within(promise, what) {
  return Promise.race([promise, new Promise((resolve, reject) =>
    setTimeout(() => reject("timed out waiting for " + what), 15000))]);
}
if (window === window.top) {
  // One loop asks at a time: a page shown again from the back/forward cache
  // starts a new one, since the request of the old one may never settle.
  let asking = 0;
  const follow = async loop => {
    while (loop === asking) {
      try {
        const response = await fetch("/next");
        if (response.status === 200) {
          asking = -1;
          location.href = await response.text();
          return;
        }
      } catch (error) {
        // A navigation that left the page in place cancelled the request.
      }
      await new Promise(resolve => setTimeout(resolve, 50));
    }
  };
  follow(asking);
  addEventListener("pageshow", event => { if (event.persisted) follow(++asking); });
}
</script>
"""


def page(body, head=""):
    """A test page: the prelude, then `head` in <head>, then `body`."""
    return ("<!doctype html><html><head><meta charset='utf-8'><title>test</title>%s%s</head>"
            "<body>%s</body></html>" % (PAGE_PRELUDE, head, body))


class Answer:
    """What the server sends for a path other than a page: a status, headers and
    a body. `before` (if given) runs first, in the request's own thread, and may
    hold the answer back until the test lets it go."""

    def __init__(self, status, headers=None, body=b"", before=None):
        self.status = status
        self.headers = headers or {}
        self.body = body
        self.before = before


class PageServer:
    """Serves registered pages (or Answers) on several loopback ports and
    collects reports."""

    def __init__(self, ports=(3000, 3001)):
        self.pages = {"/": page("<p>Waiting for the test.</p>")}
        self.destinations = queue.Queue()
        self.reports = {}
        self.lock = threading.Lock()
        self.servers = []
        handler = self._handler()
        for port in ports:
            server = self._bind(port, handler)
            self.servers.append(server)
            threading.Thread(target=server.serve_forever, daemon=True).start()

    @staticmethod
    def _bind(port, handler):
        # Another test run on this machine may hold the port for a while.
        deadline = time.monotonic() + PORT_WAIT
        while True:
            try:
                server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
                server.daemon_threads = True
                return server
            except OSError as error:
                if error.errno != errno.EADDRINUSE or time.monotonic() > deadline:
                    raise
                time.sleep(0.5)

    def close(self):
        for server in self.servers:
            server.shutdown()
            server.server_close()

    def _reports(self, name):
        with self.lock:
            return self.reports.setdefault(name, queue.Queue())

    def visit(self, url):
        """Sends the window's page to `url`."""
        self.destinations.put(url)

    def reports_so_far(self, name):
        """The reports `name` got that no test has read yet, without waiting for more."""
        found = []
        reports = self._reports(name)
        while True:
            try:
                found.append(reports.get_nowait())
            except queue.Empty:
                return found

    def report(self, name, timeout=WAIT):
        try:
            return self._reports(name).get(timeout=timeout)
        except queue.Empty:
            raise AssertionError("no report %r from the page within %d s" % (name, timeout))

    def _handler(self):
        harness = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def _send(self, status, body=b"", content_type="text/html; charset=utf-8",
                      headers=None):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                for name, value in (headers or {}).items():
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path = self.path.split("?")[0]
                if path == "/next":
                    # Answered at once, so that no request of a page that has
                    # gone can hold on to a destination meant for the next one.
                    try:
                        url = harness.destinations.get_nowait()
                    except queue.Empty:
                        return self._send(204)
                    return self._send(200, url.encode(), "text/plain")
                body = harness.pages.get(path)
                if body is None:
                    return self._send(404, b"not found")
                if isinstance(body, Answer):
                    if body.before:
                        body.before()
                    headers = dict(body.headers)
                    content_type = headers.pop("Content-Type", "text/html; charset=utf-8")
                    return self._send(body.status, body.body, content_type, headers)
                return self._send(200, body.encode())

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                data = json.loads(self.rfile.read(length) or b"null")
                if self.path.startswith("/report/"):
                    harness._reports(self.path[len("/report/"):]).put(data)
                self._send(204)

        return Handler


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=WAIT,
                          **kwargs).stdout


class Desktop:
    """A private X server, a private home, and the app in them; optionally a
    window manager in that X server, and for the app the session bus that
    the test runs under (dbus-run-session)."""

    def __init__(self, app, artifacts, name, window_manager=False, session_bus=False):
        self.app = app
        self.artifacts = artifacts
        os.makedirs(artifacts, exist_ok=True)
        self.log = os.path.join(artifacts, name + ".log")
        open(self.log, "wb").close()  # the app's output of this run only
        self.root = tempfile.mkdtemp(prefix="veloriant-e2e-")
        self.home = os.path.join(self.root, "home")
        self.data_home = os.path.join(self.root, "data")
        self.config_home = os.path.join(self.root, "config")
        self.cache_home = os.path.join(self.root, "cache")
        self.data_dirs = os.path.join(self.root, "share")
        runtime = os.path.join(self.root, "runtime")
        for folder in (self.home, self.data_home, self.config_home, self.cache_home,
                       self.data_dirs, runtime):
            os.makedirs(folder, mode=0o700)
        self.xvfb = None
        self.window_manager = None
        self.process = None
        self.display = self._start_xvfb()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "HOME": self.home,
            "XDG_DATA_HOME": self.data_home,
            "XDG_CONFIG_HOME": self.config_home,
            "XDG_CACHE_HOME": self.cache_home,
            # The system's folders stay, for GSettings schemas; the user's
            # defaults in XDG_CONFIG_HOME come first anyway.
            "XDG_DATA_DIRS": self.data_dirs + ":/usr/local/share:/usr/share",
            "XDG_RUNTIME_DIR": runtime,
            "DISPLAY": self.display,
            "GDK_BACKEND": "x11",
            "GSETTINGS_BACKEND": "memory",
            "NO_AT_BRIDGE": "1",
        }
        if session_bus:
            self.env["DBUS_SESSION_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
        if window_manager:
            try:
                self._start_window_manager()
            except BaseException:
                self.close()
                raise

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1200x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        return ":" + number

    def _start_window_manager(self):
        self.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        wait_until(lambda: "window id" in run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                env=self.env), "the window manager")

    def launch(self, wrapper=()):
        """Starts the app, through `wrapper` (a command that runs the command after it) when
        one is given; `process` is then the wrapper's."""
        log = open(self.log, "ab")
        self.process = subprocess.Popen([*wrapper, self.app], env=self.env, stdout=log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.window = self.find_window()

    def find_window(self):
        # The window of the app is the visible one with its title; GTK's
        # hidden leader window carries the title too. A search can fail while
        # windows come and go (X errors on a window that has just gone), so
        # it is repeated until the bound.
        deadline = time.monotonic() + WAIT
        while True:
            try:
                output = run(["xdotool", "search", "--sync", "--onlyvisible", "--name",
                              "^Veloriant AI$"], env=self.env)
                return output.split()[0]
            except subprocess.CalledProcessError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise
                time.sleep(0.1)

    def geometry(self):
        """The window's (x, y, width, height) as the X server has it."""
        values = {}
        for line in run(["xwininfo", "-id", self.window], env=self.env).splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def xdotool(self, *arguments):
        return run(["xdotool", *arguments], env=self.env)

    def keys(self, *keys):
        self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("key", "--clearmodifiers", *keys)

    def click(self, x, y):
        self.xdotool("mousemove", "--sync", str(x), str(y), "click", "1")

    def click_middle(self):
        """Clicks the middle of the app's window. The pointer goes to the screen's corner
        first: xdotool waits long for the pointer to move to where it already is."""
        x, y, width, height = self.geometry()
        self.xdotool("mousemove", "--sync", "0", "0")
        self.click(x + width // 2, y + height // 2)

    def dialogs(self):
        """The app's visible windows other than the main one: only a dialog
        can be one of them."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid",
                                str(self.process.pid)],
                               capture_output=True, text=True, env=self.env, timeout=WAIT)
        return [window for window in found.stdout.split() if window != self.window]

    def screenshot(self, name):
        path = os.path.join(self.artifacts, name + ".png")
        run(["import", "-window", "root", path], env=self.env)
        return path

    def wait_exit(self):
        try:
            return self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise AssertionError("the app did not exit within %d s" % WAIT)

    def stop_app(self):
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=WAIT)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        # The web engine's helper processes leave with the app's session.
        if self.process:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def close(self):
        self.stop_app()
        if self.window_manager:
            self.window_manager.terminate()
            self.window_manager.wait(timeout=WAIT)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=WAIT)
        shutil.rmtree(self.root, ignore_errors=True)


def wait_until(condition, what, timeout=WAIT, interval=0.1):
    """For what the app offers no event to await: checks `condition` until it
    holds, failing after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out after %d s waiting for %s" % (timeout, what))
        time.sleep(interval)


class DesktopTest(unittest.TestCase):
    """One app for the whole test class."""

    app = os.environ.get("VELORIANT_APP", "")
    artifacts = os.environ.get("VELORIANT_ARTIFACTS", "artifacts")
    # False for a test that starts its page server itself, after the app.
    serve_at_launch = True
    window_manager = False  # True: openbox runs in the test's X server
    session_bus = False  # True: the app gets the bus of dbus-run-session
    wrapper = ()  # the command the app is launched through, if any (Desktop.launch)

    @classmethod
    def setUpClass(cls):
        if not os.path.exists(cls.app):
            raise unittest.SkipTest("VELORIANT_APP does not name the built app")
        cls.server = PageServer() if cls.serve_at_launch else None
        cls.desktop = Desktop(cls.app, cls.artifacts, cls.__name__, cls.window_manager,
                              cls.session_bus)
        try:
            cls.prepare_desktop(cls.desktop)
            cls.desktop.launch(cls.wrapper)
        except BaseException:
            cls.desktop.close()
            if cls.server:
                cls.server.close()
            raise

    @classmethod
    def prepare_desktop(cls, desktop):
        """Set-up of the private home before the app starts."""

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()
        if cls.server:
            cls.server.close()

    def visit(self, path, html, url_base="http://localhost:3000"):
        """Serves `html` at `path` and sends the window there."""
        self.server.pages[path] = html
        self.server.visit(url_base + path)
