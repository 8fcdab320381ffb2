"""The Debian package that CPack makes from the build: files, fields, icons."""

import glob
import os
import shutil
import subprocess
import tempfile
import unittest

from test_icons import png_size

SOURCE = os.environ.get("VELORIANT_SOURCE_DIR", "../..")
BINARY = os.environ.get("VELORIANT_BINARY_DIR", "")

ICONS = {
    "usr/share/icons/hicolor/32x32/apps/veloriant-desktop.png": 32,
    "usr/share/icons/hicolor/128x128/apps/veloriant-desktop.png": 128,
    "usr/share/icons/hicolor/256x256/apps/veloriant-desktop.png": 256,
}
EXECUTABLE = "usr/bin/veloriant-desktop"
DESKTOP_ENTRY = "usr/share/applications/veloriant-desktop.desktop"


def run(*command, cwd=None):
    return subprocess.run(command, check=True, capture_output=True, text=True, cwd=cwd,
                          timeout=240).stdout


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        config = os.path.join(BINARY, "CPackConfig.cmake")
        if not os.path.exists(config):
            raise AssertionError("no CPack configuration at %r" % config)
        cls.work = tempfile.mkdtemp(prefix="veloriant-deb-")
        try:
            run("cpack", "-G", "DEB", "--config", config, "-B", cls.work, cwd=BINARY)
            packages = glob.glob(os.path.join(cls.work, "*.deb"))
            if len(packages) != 1:
                raise AssertionError("cpack made %d packages, not one" % len(packages))
            cls.package = packages[0]
            cls.tree = os.path.join(cls.work, "tree")
            run("dpkg-deb", "-x", cls.package, cls.tree)
        except BaseException:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_fields(self):
        expected = {
            "Package": "veloriant-desktop",
            "Version": "0.1.0",
            "Maintainer": "Veloriant AI",
            "Depends": "libwebkit2gtk-4.1-0, libgtk-3-0",
            "Architecture": run("dpkg", "--print-architecture").strip(),
        }
        for field, value in expected.items():
            with self.subTest(field=field):
                self.assertEqual(run("dpkg-deb", "-f", self.package, field).strip(), value)
        self.assertEqual(run("dpkg-deb", "-f", self.package, "Description").splitlines()[0],
                         "Veloriant desktop app")

    def test_lists_the_app_its_entry_and_icons(self):
        listed = {line.split()[-1].removeprefix("./") for line in
                  run("dpkg-deb", "-c", self.package).splitlines()}
        for name in [EXECUTABLE, DESKTOP_ENTRY, *ICONS]:
            with self.subTest(file=name):
                self.assertIn(name, listed)

    def test_executable_is_executable(self):
        self.assertTrue(os.access(os.path.join(self.tree, EXECUTABLE), os.X_OK))

    def test_icons_have_the_sizes_their_folders_name(self):
        for name, size in ICONS.items():
            with self.subTest(icon=name):
                with open(os.path.join(self.tree, name), "rb") as icon:
                    self.assertEqual(png_size(icon.read()), (size, size))

    def test_desktop_entry_is_valid_and_names_the_app(self):
        entry = os.path.join(self.tree, DESKTOP_ENTRY)
        run("desktop-file-validate", entry)
        with open(entry) as file:
            lines = set(file.read().splitlines())
        for line in ("Name=Veloriant AI", "Exec=veloriant-desktop", "Icon=veloriant-desktop",
                     "Type=Application"):
            self.assertIn(line, lines)


if __name__ == "__main__":
    unittest.main()
