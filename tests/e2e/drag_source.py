"""A window that offers an address as a text/uri-list drag, as a file manager
offers a file: drag from its middle with the mouse to drop it elsewhere.
Prints a line for each step of the drag: "accepted" when the window under the
pointer would take the drop, "failed" when the drop did not happen, "ended".

Usage: /usr/bin/python3 drag_source.py TITLE URI (needs Debian's python3-gi).
"""

import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

title, uri = sys.argv[1:3]
window = Gtk.Window(title=title)
window.set_default_size(160, 160)
source = Gtk.EventBox()
source.add(Gtk.Label(label="drag me"))
source.drag_source_set(Gdk.ModifierType.BUTTON1_MASK,
                       [Gtk.TargetEntry.new("text/uri-list", 0, 0)], Gdk.DragAction.COPY)
source.connect("drag-data-get", lambda widget, context, data, info, time: data.set_uris([uri]))


def tell(line):
    print(line, flush=True)


source.connect("drag-begin", lambda widget, context: context.connect(
    "action-changed", lambda context, action: action and tell("accepted")))
source.connect("drag-failed", lambda widget, context, result: tell("failed"))
source.connect("drag-end", lambda widget, context: tell("ended"))
window.add(source)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
