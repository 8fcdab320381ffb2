"""Downloads go through the native save dialog, which opens in the Downloads folder with the
suggested name: the bytes land where the user chose, cancelling writes nothing, and a file of
the same name is never replaced without the dialog asking. Nothing else is written."""

import os
import unittest

from harness import DesktopTest, page, run, wait_until

# Starts a download of `text` under the name report.txt, as a page's download link does.
DOWNLOAD = """
<script>
const link = document.createElement("a");
link.href = URL.createObjectURL(new Blob([%r]));
link.download = "report.txt";
document.body.append(link);
link.click();
</script>
"""


def files_under(folder):
    return sorted(os.path.relpath(os.path.join(path, name), folder)
                  for path, _, names in os.walk(folder) for name in names)


class DownloadTest(DesktopTest):
    @classmethod
    def prepare_desktop(cls, desktop):
        cls.downloads = os.path.join(desktop.home, "Downloads")
        os.makedirs(cls.downloads)
        with open(os.path.join(desktop.config_home, "user-dirs.dirs"), "w") as dirs:
            dirs.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')

    def download(self, text, base="http://localhost:3000"):
        """Has a page download `text` and returns the save dialog that opens for it, checked to
        belong to the main window, focused."""
        self.visit("/download", page(DOWNLOAD % text), base)
        dialog = wait_until(self.desktop.dialogs, "the save dialog")[0]
        parent = run(["xprop", "-id", dialog, "WM_TRANSIENT_FOR"], env=self.desktop.env)
        self.assertEqual(int(parent.split("#")[-1], 16), int(self.desktop.window))
        self.desktop.xdotool("windowfocus", "--sync", dialog)
        return dialog

    def read(self, path):
        with open(path) as file:
            return file.read()

    def test_the_user_chooses_where_and_nothing_is_replaced_unasked(self):
        report = os.path.join(self.downloads, "report.txt")
        home_before = files_under(self.desktop.home)

        # A remote page's download asks too. Return takes the suggested name in the folder
        # the dialog opened in.
        self.download("first", "http://127.0.0.1:3001")
        self.desktop.xdotool("key", "--clearmodifiers", "Return")
        wait_until(lambda: os.path.exists(report) and self.read(report) == "first",
                   "the download in the Downloads folder")

        # The same name again: the dialog asks before replacing; refused, then cancelled.
        dialog = self.download("second")
        self.desktop.xdotool("key", "--clearmodifiers", "Return")
        confirmation = wait_until(
            lambda: [window for window in self.desktop.dialogs() if window != dialog],
            "the dialog to ask before replacing report.txt")[0]
        self.desktop.xdotool("windowfocus", "--sync", confirmation, "key", "Escape")
        wait_until(lambda: confirmation not in self.desktop.dialogs(), "the question to close")
        self.desktop.xdotool("windowfocus", "--sync", dialog, "key", "Escape")
        wait_until(lambda: not self.desktop.dialogs(), "the save dialog to close")

        # A typed path elsewhere receives the bytes; by then the cancelled one is long settled.
        typed = os.path.join(self.desktop.root, "typed.txt")
        self.download("third")
        self.desktop.xdotool("key", "--clearmodifiers", "ctrl+a")
        self.desktop.xdotool("type", "--delay", "20", typed)
        self.desktop.xdotool("key", "--clearmodifiers", "Return")
        wait_until(lambda: os.path.exists(typed) and self.read(typed) == "third",
                   "the download at the typed path")

        self.assertEqual(self.read(report), "first")
        self.assertEqual(files_under(self.desktop.home), home_before + ["Downloads/report.txt"])


if __name__ == "__main__":
    unittest.main()
