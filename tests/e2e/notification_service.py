"""The desktop's notification service (org.freedesktop.Notifications) on the session bus, for
the tests: it prints "ready", then each notification as a JSON line [number, summary, body,
actions]; the line "click N" on its input clicks notification N.

Usage: /usr/bin/python3 notification_service.py (needs Debian's python3-gi)."""

import json
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

INTERFACE = """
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
notified = 0


def on_call(bus, sender, path, interface, method, parameters, invocation):
    global notified
    if method == "Notify":
        _, _, _, summary, body, actions, _, _ = parameters.unpack()
        notified += 1
        print(json.dumps([notified, summary, body, actions]), flush=True)
        invocation.return_value(GLib.Variant("(u)", (notified,)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body", "actions"],)))
    elif method == "GetServerInformation":
        invocation.return_value(GLib.Variant("(ssss)", ("test", "veloriant", "1", "1.2")))
    else:
        invocation.return_value(None)


def on_input(source, condition, bus):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    command, number = line.split()
    if command == "click":
        bus.emit_signal(None, PATH, NAME, "ActionInvoked",
                        GLib.Variant("(us)", (int(number), "default")))
    return True


bus = Gio.bus_get_sync(Gio.BusType.SESSION)
bus.register_object(PATH, Gio.DBusNodeInfo.new_for_xml(INTERFACE).interfaces[0], on_call, None,
                    None)
owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "RequestName", GLib.Variant("(su)", (NAME, 4)), None,
                      Gio.DBusCallFlags.NONE, -1, None)
if owned.unpack()[0] != 1:
    sys.exit("the name %s is taken" % NAME)
loop = GLib.MainLoop()
GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_input, bus)
print("ready", flush=True)
loop.run()
