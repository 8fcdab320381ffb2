"""The Debian package as installed: apt finds its dependencies met here, and
unpacked into a private root as dpkg would install it, its executable starts
in a private X server and opens its window, which the installed desktop entry
recognises as the app's, and its page's calls are answered."""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from harness import Desktop, PageServer, page, run  # noqa: E402

PACKAGE = os.environ.get("VELORIANT_DEB", "")
VERSION = os.environ.get("VELORIANT_VERSION", "")
ARTIFACTS = os.environ.get("VELORIANT_ARTIFACTS", "artifacts")


def desktop_entry_value(path, key):
    with open(path) as file:
        for line in file:
            name, _, value = line.strip().partition("=")
            if name == key:
                return value
    raise AssertionError("%s has no %s" % (path, key))


class InstalledAppTest(unittest.TestCase):
    def setUp(self):
        if not os.path.isfile(PACKAGE):
            raise AssertionError("no package at %r; run packaging_deb_build first" % PACKAGE)

    def test_dependencies_are_met_on_this_machine(self):
        # apt resolves the package's Depends against what is installed here,
        # without installing anything (--reinstall: the same even where the
        # package is installed already).
        output = run(["apt-get", "install", "--simulate", "--reinstall", "--no-install-recommends",
                      PACKAGE])
        installs = sorted(line.split()[1] for line in output.splitlines()
                          if line.startswith("Inst "))
        self.assertEqual(installs, ["veloriant-desktop"])

    def unpacked(self):
        root = tempfile.mkdtemp(prefix="veloriant-root-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        run(["dpkg-deb", "-x", PACKAGE, root])
        return root

    def test_installed_app_opens_its_window(self):
        root = self.unpacked()
        desktop = Desktop(os.path.join(root, "usr/bin/veloriant-desktop"), ARTIFACTS, "installed")
        self.addCleanup(desktop.close)
        desktop.launch()  # fails unless the window titled "Veloriant AI" shows
        # Desktops match the running window to the entry by its X class.
        window_class = run(["xprop", "-id", desktop.window, "WM_CLASS"], env=desktop.env)
        startup_class = desktop_entry_value(
            os.path.join(root, "usr/share/applications/veloriant-desktop.desktop"),
            "StartupWMClass")
        self.assertIn('"%s"' % startup_class, window_class)

    def test_installed_app_answers_its_page(self):
        # The page's calls reach the app only through the bridge's module,
        # which the app finds where the package puts it.
        server = PageServer()
        self.addCleanup(server.close)
        desktop = Desktop(os.path.join(self.unpacked(), "usr/bin/veloriant-desktop"), ARTIFACTS,
                          "installed_bridge")
        self.addCleanup(desktop.close)
        desktop.launch()
        server.pages["/bridge"] = page(
            "<script>attempt('plugin:app|version', {}).then(r => report('bridge', r));</script>")
        server.visit("http://localhost:3000/bridge")
        self.assertEqual(server.report("bridge"), {"ok": True, "value": VERSION})


if __name__ == "__main__":
    unittest.main()
