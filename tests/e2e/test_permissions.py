"""What the app's own pages may have beyond a plain page, and other pages may not: the desktop's
notifications, which a fake notification service on the test's session bus records, and reading
the clipboard after a click."""

import queue
import subprocess
import threading
import unittest

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

from harness import WAIT, page  # noqa: E402
from test_menus import MenuDesktopTest  # noqa: E402

NOTIFICATIONS = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>
"""
PATH = "/org/freedesktop/Notifications"
NAME = "org.freedesktop.Notifications"


class NotificationService:
    """The desktop's notification service, on the session bus of dbus-run-session: it records
    each notification (summary, body, actions) and can click one."""

    def __init__(self):
        self.notified = queue.Queue()
        self.ready = threading.Event()
        self.loop = None
        threading.Thread(target=self._serve, daemon=True).start()
        if not self.ready.wait(WAIT):
            raise AssertionError("the notification service did not start")

    def _serve(self):
        context = GLib.MainContext.new()
        context.push_thread_default()
        self.loop = GLib.MainLoop.new(context, False)
        self.bus = Gio.DBusConnection.new_for_address_sync(
            Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None),
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        interface = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS).interfaces[0]
        self.bus.register_object(PATH, interface, self._call, None, None)
        self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "RequestName", GLib.Variant("(su)", (NAME, 4)),
                           None, Gio.DBusCallFlags.NONE, -1, None)
        self.ready.set()
        self.loop.run()

    def _call(self, bus, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            _, _, _, summary, body, actions, _, _ = parameters.unpack()
            number = self.notified.qsize() + 1
            self.notified.put((number, summary, body, actions))
            invocation.return_value(GLib.Variant("(u)", (number,)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("fake", "test", "1", "1.2")))
        else:
            invocation.return_value(None)

    def next(self):
        try:
            return self.notified.get(timeout=WAIT)
        except queue.Empty:
            raise AssertionError("no notification reached the desktop within %d s" % WAIT)

    def click(self, number):
        self.bus.emit_signal(None, PATH, NAME, "ActionInvoked",
                             GLib.Variant("(us)", (number, "default")))

    def close(self):
        self.loop.quit()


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
