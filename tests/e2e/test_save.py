"""Saving a PNG image through the real save dialog."""

import os
import unittest

from harness import DesktopTest, page, run, wait_until

# Every byte value once, after the PNG signature: the file must hold them verbatim.
BYTES = [137, 80, 78, 71, 13, 10, 26, 10] + list(range(256))

SAVE = """
<script>
(async () => {
  const result = await attempt("save_png_with_dialog", {defaultName: "qr.png", bytes: %s});
  await report("save", result);
  backToHub();
})();
</script>
"""


class SaveTest(DesktopTest):
    def open_dialog(self, image=str(BYTES)):
        """Sends the window to the saving page, which saves `image` (a script
        expression), and focuses the save dialog that opens, checked to be the
        file chooser attached to the main window."""
        self.visit("/save", page(SAVE % image))
        dialog = wait_until(self.desktop.dialogs, "the save dialog")[0]
        self.assertIn('"GtkFileChooserDialog"', self.xprop(dialog, "WM_WINDOW_ROLE"))
        parent = self.xprop(dialog, "WM_TRANSIENT_FOR").split("#")[-1]
        self.assertEqual(int(parent, 16), int(self.desktop.window))
        self.desktop.xdotool("windowfocus", "--sync", dialog)

    def xprop(self, window, name):
        return run(["xprop", "-id", window, name], env=self.desktop.env)

    def test_a_typed_name_receives_the_bytes(self):
        # The page's image as a JSON array of numbers, and as a Uint8Array,
        # which the page-side bridge sends apart from the JSON text.
        for name, image in (("saved-qr.png", str(BYTES)),
                            ("saved-typed.png", "new Uint8Array(%s)" % BYTES)):
            with self.subTest(image=image[:20]):
                chosen = os.path.join(self.desktop.root, name)
                self.open_dialog(image)
                self.desktop.xdotool("key", "--clearmodifiers", "ctrl+a")
                self.desktop.xdotool("type", "--delay", "20", chosen)
                self.desktop.xdotool("key", "--clearmodifiers", "Return")
                self.assertEqual(self.server.report("save"), {"ok": True, "value": True})
                with open(chosen, "rb") as saved:
                    self.assertEqual(saved.read(), bytes(BYTES))

    def test_cancelling_answers_false(self):
        before = set(os.listdir(self.desktop.root))
        self.open_dialog()
        self.desktop.xdotool("key", "--clearmodifiers", "Escape")
        self.assertEqual(self.server.report("save"), {"ok": True, "value": False})
        self.assertEqual(set(os.listdir(self.desktop.root)), before)


if __name__ == "__main__":
    unittest.main()
