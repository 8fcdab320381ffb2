"""The window as the desktop sees it: title, size, limits, shortcuts, data."""

import os
import unittest

from harness import DesktopTest, page, run, wait_until

VIEWPORT = """
<h1>Veloriant desktop window test</h1>
<p>This page fills the window's content area.</p>
<script>
// Reported once the page has been drawn, for the screenshot.
window.addEventListener("load", () => requestAnimationFrame(() => requestAnimationFrame(() =>
  report("viewport", {width: window.innerWidth, height: window.innerHeight}))));
</script>
"""

# Reports the page's zoom after the zoom shortcuts, once the key typed after
# them arrives.
ZOOM = """
<p>Zoom keys</p>
<script>
document.addEventListener("keydown", event => {
  if (event.key !== "x") return;
  report("zoom", {width: window.innerWidth, ratio: window.devicePixelRatio});
});
report("zoom-ready", {width: window.innerWidth, ratio: window.devicePixelRatio});
</script>
"""

STORAGE = """
<script>
const stored = localStorage.getItem("veloriant-e2e");
localStorage.setItem("veloriant-e2e", "kept");
report("storage", {stored: stored});
</script>
"""

# Draws with each kind of canvas and reads the pixels back: pages are
# composited on the CPU to save memory, which must leave them all working.
DRAWING = """
<script>
function drawn2d() {
  const context = document.createElement("canvas").getContext("2d");
  context.fillStyle = "rgb(10, 200, 30)";
  context.fillRect(0, 0, 4, 4);
  return Array.from(context.getImageData(1, 1, 1, 1).data);
}
function drawnGl(kind) {
  const gl = document.createElement("canvas").getContext(kind, {preserveDrawingBuffer: true});
  if (!gl) return null;
  gl.clearColor(10 / 255, 200 / 255, 30 / 255, 1);
  gl.clear(gl.COLOR_BUFFER_BIT);
  const pixel = new Uint8Array(4);
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
  return Array.from(pixel);
}
report("drawing", {
  canvas: drawn2d(), webgl: drawnGl("webgl"), webgl2: drawnGl("webgl2"),
  media: typeof navigator.mediaDevices?.getUserMedia,
});
</script>
"""


class WindowTest(DesktopTest):
    def viewport(self):
        self.visit("/viewport", page(VIEWPORT))
        viewport = self.server.report("viewport")
        return viewport["width"], viewport["height"]

    def menu_bar_height(self):
        """What the menu bar adds to the window's height, above the page."""
        return self.desktop.geometry()[3] - self.viewport()[1]

    def test_title_and_inner_size(self):
        # The window was found by its title; the page fills it below the menu bar.
        self.assertEqual(self.viewport(), (1280, 800))
        _, _, width, height = self.desktop.geometry()
        self.assertEqual(width, 1280)
        self.assertGreater(height, 800)
        self.desktop.screenshot("window")

    def test_icon_and_size_hints(self):
        bar = self.menu_bar_height()
        hints = run(["xprop", "-id", self.desktop.window, "_NET_WM_ICON", "WM_NORMAL_HINTS"],
                    env=self.desktop.env)
        self.assertIn("Icon (32 x 32)", hints)
        self.assertIn("minimum size: 800 by %d" % (600 + bar), hints)
        self.assertNotIn("maximum size", hints)

    def test_window_cannot_be_made_smaller_than_the_minimum(self):
        # Sizes of the page; the window is the menu bar taller.
        bar = self.menu_bar_height()
        cases = [((400, 300), (800, 600)), ((700, 900), (800, 900)), ((1500, 950), (1500, 950))]
        try:
            for requested, expected in cases:
                with self.subTest(requested=requested):
                    self.desktop.xdotool("windowsize", self.desktop.window, str(requested[0]),
                                         str(requested[1] + bar))
                    wait_until(lambda: self.desktop.geometry()[2:] == (expected[0],
                                                                       expected[1] + bar),
                               "the page to settle at %dx%d" % expected, timeout=10)
        finally:
            self.desktop.xdotool("windowsize", self.desktop.window, "1280", str(800 + bar))
            wait_until(lambda: self.desktop.geometry()[2:] == (1280, 800 + bar),
                       "the original size")

    def test_canvas_webgl_and_media_work(self):
        self.visit("/drawing", page(DRAWING))
        green = [10, 200, 30, 255]
        self.assertEqual(self.server.report("drawing"),
                         {"canvas": green, "webgl": green, "webgl2": green, "media": "function"})

    def test_zoom_shortcuts_do_nothing(self):
        self.visit("/zoom", page(ZOOM))
        before = self.server.report("zoom-ready")
        self.desktop.keys("ctrl+plus", "ctrl+equal", "ctrl+plus", "ctrl+minus", "ctrl+minus",
                          "ctrl+minus", "x")
        after = self.server.report("zoom")
        self.assertEqual(after, before)


class DataAndShortcutTest(DesktopTest):
    """Website data outlives the app; Ctrl+Q quits and Ctrl+W closes the last window."""

    identifier = os.environ.get("VELORIANT_IDENTIFIER", "")

    def test_data_persists_and_shortcuts_end_the_app(self):
        self.visit("/storage", page(STORAGE))
        self.assertEqual(self.server.report("storage"), {"stored": None})
        self.desktop.keys("ctrl+q")
        self.assertEqual(self.desktop.wait_exit(), 0)
        self.assertTrue(os.path.isdir(os.path.join(self.desktop.data_home, self.identifier)))

        self.desktop.launch()
        self.visit("/storage", page(STORAGE))
        self.assertEqual(self.server.report("storage"), {"stored": "kept"})
        self.desktop.keys("ctrl+w")
        self.assertEqual(self.desktop.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
