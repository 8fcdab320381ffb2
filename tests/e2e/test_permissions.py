"""What the app's own pages may have beyond a plain page, and other pages may not: the desktop's
notifications, which a fake notification service on the test's session bus records, and reading
the clipboard after a click."""

import json
import os
import queue
import subprocess
import threading
import unittest

from harness import WAIT, page
from test_menus import MenuDesktopTest

SERVICE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "notification_service.py")


class NotificationService:
    """The desktop's notification service on the session bus of dbus-run-session
    (notification_service.py): it records each notification and can click one."""

    def __init__(self):
        self.process = subprocess.Popen(["/usr/bin/python3", SERVICE], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        if self._line("the notification service to start") != "ready":
            raise AssertionError("the notification service did not start")

    def _read(self):
        for line in self.process.stdout:
            self.lines.put(line.strip())

    def _line(self, what):
        try:
            return self.lines.get(timeout=WAIT)
        except queue.Empty:
            raise AssertionError("timed out after %d s waiting for %s" % (WAIT, what))

    def next(self):
        """(number, summary, body, actions) of the next notification on the desktop."""
        return json.loads(self._line("a notification on the desktop"))

    def click(self, number):
        self.process.stdin.write("click %d\n" % number)
        self.process.stdin.flush()

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=WAIT)


# A click anywhere in the window reads the clipboard and asks to notify, both while the click is
# being handled, as the engine allows only then.
CLICK = """
<button id="all" style="position: fixed; inset: 0; width: 100%%; height: 100%%">Go</button>
<script>
document.getElementById("all").addEventListener("click", async () => {
  const text = navigator.clipboard.readText().catch(error => error.name);
  const permission = await Notification.requestPermission();
  if (permission === "granted") new Notification("%s", {body: "Verse 2"});
  report("clicked", {clipboard: await text, notifications: permission});
});
report("ready", Notification.permission);
</script>
"""

OTHER_SITE = "http://127.0.0.1:3001"


class PermissionTest(MenuDesktopTest):
    session_bus = True

    @classmethod
    def prepare_desktop(cls, desktop):
        cls.notifications = NotificationService()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.notifications.close()

    def click_page(self, title, base):
        """Shows the clicking page from `base`, clicks it, and returns what it saw: its
        notification permission before the click, and the click's outcome."""
        self.visit("/click", page(CLICK % title), base)
        before = self.server.report("ready")
        self.desktop.click_middle()
        return dict(self.server.report("clicked"), before=before)

    def test_own_pages_get_the_clipboard_and_notifications_and_other_pages_neither(self):
        # Offered as text/plain, as GTK and Qt applications offer text: the engine reads that.
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "text/plain"],
                                 env=self.desktop.env, stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            owner.stdin.write(b"copied elsewhere")
            owner.stdin.close()
            self.assertEqual(self.click_page("From elsewhere", OTHER_SITE),
                             {"before": "default", "clipboard": "NotAllowedError",
                              "notifications": "denied"})
            # Own pages may notify from the start, without asking.
            self.assertEqual(self.click_page("Slide changed", "http://localhost:3000"),
                             {"before": "granted", "clipboard": "copied elsewhere",
                              "notifications": "granted"})
        finally:
            owner.kill()
            owner.wait()
        # The first notification on the desktop is the own page's.
        number, summary, body, actions = self.notifications.next()
        self.assertEqual((summary, body), ("Slide changed", "Verse 2"))
        self.assertIn("default", actions)

        hidden = "_NET_WM_STATE_HIDDEN"
        self.desktop.xdotool("windowminimize", "--sync", self.desktop.window)
        self.wait_state(True, hidden)
        self.notifications.click(number)
        self.wait_state(False, hidden)


if __name__ == "__main__":
    unittest.main()
