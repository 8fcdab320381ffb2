"""The window never loses the app: Reload, Back and Forward from the View menu
and their shortcuts, and a drop that the page leaves alone does not replace
the page."""

import os
import queue
import subprocess
import threading
import unittest

from harness import WAIT, page, wait_until
from test_menus import MenuDesktopTest

# Reports each time it is shown, loaded anew or restored from the history.
SHOWN = """
<p>A page of the app</p>
<script>
window.addEventListener("pageshow", () => report("shown", location.pathname));
</script>
"""

# Reports the drag arriving; with ?take it also takes the drop itself.
DROP = """
<div style="position: fixed; inset: 0">Drop here</div>
<script>
document.addEventListener("dragenter", () => report("drag", "entered"), {once: true});
report("drop-page", location.search);
if (location.search === "?take") {
  document.addEventListener("dragover", event => event.preventDefault());
  document.addEventListener("drop", event => {
    event.preventDefault();
    report("dropped", event.type);
  });
}
</script>
"""

DRAG_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.py")


class NavigationTest(MenuDesktopTest):
    def show(self, path):
        self.visit(path, page(SHOWN))
        self.assertEqual(self.server.report("shown"), path)

    def test_reload_back_and_forward(self):
        self.show("/one")
        self.show("/two")
        steps = [
            (lambda: self.choose("alt+v", "b"), "/one"),
            (lambda: self.desktop.keys("alt+Right"), "/two"),
            (lambda: self.desktop.keys("alt+Left"), "/one"),
            (lambda: self.choose("alt+v", "f"), "/two"),
            (lambda: self.choose("alt+v", "r"), "/two"),
            (lambda: self.desktop.keys("ctrl+r"), "/two"),
            (lambda: self.desktop.keys("F5"), "/two"),
        ]
        for number, (step, shown) in enumerate(steps):
            with self.subTest(step=number):
                step()
                self.assertEqual(self.server.report("shown"), shown)

    def drag_file_onto_the_page(self, uri):
        """Drags `uri` from a window of another program into the page's middle."""
        source = subprocess.Popen(["/usr/bin/python3", DRAG_SOURCE, "drag source", uri],
                                  env=self.desktop.env, stdout=subprocess.PIPE, text=True)
        told = queue.Queue()
        threading.Thread(target=lambda: [told.put(line.strip()) for line in source.stdout],
                         daemon=True).start()
        try:
            found = wait_until(lambda: self.visible_windows("--name", "^drag source$"),
                               "the drag source")[0]
            self.desktop.xdotool("windowmove", "--sync", self.desktop.window, "400", "100")
            self.desktop.xdotool("windowmove", "--sync", found, "40", "400")
            start = self.centre(found)
            x, y, width, height = self.desktop.geometry()
            end = (x + width // 2, y + height // 2)
            # A busy source may miss the press: then the drag is tried again.
            self.assertTrue(any(self.drag(start, end, told) for _ in range(3)),
                            "the window did not accept the drag")
            self.assertEqual(self.server.report("drag"), "entered")
            self.desktop.screenshot("drag")
            self.desktop.xdotool("mouseup", "1")
            self.assertEqual(told.get(timeout=WAIT), "ended", "the drop happened")
        finally:
            source.terminate()
            source.wait()

    def drag(self, start, end, told):
        """Presses the mouse at `start` and moves to `end`; answers whether the
        window there accepts the drag, releasing the mouse when it does not."""
        self.desktop.xdotool("mousemove", "--sync", *map(str, start), "mousedown", "1")
        for step in range(1, 11):
            self.desktop.xdotool(
                "mousemove", "--sync", str(start[0] + (end[0] - start[0]) * step // 10),
                str(start[1] + (end[1] - start[1]) * step // 10), "sleep", "0.05")
        # The drag starts once the source has seen the pointer move far enough,
        # and the window under it answers each later move.
        for wiggle in range(50):
            self.desktop.xdotool("mousemove", str(end[0] + wiggle % 5), str(end[1]))
            try:
                if told.get(timeout=0.2) == "accepted":
                    return True
            except queue.Empty:
                pass
        self.desktop.xdotool("mouseup", "1")
        return False

    def centre(self, window):
        values = dict(line.strip().split("=") for line in self.desktop.xdotool(
            "getwindowgeometry", "--shell", window).split())
        return (int(values["X"]) + int(values["WIDTH"]) // 2,
                int(values["Y"]) + int(values["HEIGHT"]) // 2)

    def test_a_dropped_file_does_not_replace_the_page(self):
        dropped = os.path.join(self.desktop.root, "dropped.html")
        with open(dropped, "w") as file:
            file.write("<p>A dropped file</p>")
        for query, taken in (("?take", True), ("", False)):
            with self.subTest(page_takes_the_drop=taken):
                self.server.pages["/drop"] = page(DROP)
                self.server.visit("http://localhost:3000/drop" + query)
                self.assertEqual(self.server.report("drop-page"), query)
                self.drag_file_onto_the_page("file://" + dropped)
                if taken:
                    self.assertEqual(self.server.report("dropped"), "drop")
                # Still the app's page: it goes where the test sends it.
                self.show("/after")


if __name__ == "__main__":
    unittest.main()
