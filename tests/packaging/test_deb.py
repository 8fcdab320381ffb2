"""The Debian package that CPack made from the build (packaging_deb_build):
files, fields, icons and the documents Debian expects."""

import gzip
import os
import shutil
import subprocess
import tempfile
import unittest

from test_icons import png_size

PACKAGE = os.environ.get("VELORIANT_DEB", "")
MAINTAINER = os.environ.get("VELORIANT_PACKAGE_MAINTAINER", "")

ICONS = {
    "usr/share/icons/hicolor/32x32/apps/veloriant-desktop.png": 32,
    "usr/share/icons/hicolor/128x128/apps/veloriant-desktop.png": 128,
    "usr/share/icons/hicolor/256x256/apps/veloriant-desktop.png": 256,
}
EXECUTABLE = "usr/bin/veloriant-desktop"
DESKTOP_ENTRY = "usr/share/applications/veloriant-desktop.desktop"
COPYRIGHT = "usr/share/doc/veloriant-desktop/copyright"
CHANGELOG = "usr/share/doc/veloriant-desktop/changelog.gz"
MANUAL_PAGE = "usr/share/man/man1/veloriant-desktop.1.gz"
# The bridge's module, one folder above the executable's in lib/<triplet>/.
BRIDGE_MODULE = "usr/lib/%s/veloriant-desktop/libveloriant-bridge.so" % subprocess.run(
    ["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], check=True, capture_output=True,
    text=True).stdout.strip()
# Libraries the executable links directly; their packages must be among the
# computed dependencies.
LINKED_PACKAGES = {"libc6", "libstdc++6", "libglib2.0-0", "libgtk-3-0", "libwebkit2gtk-4.1-0"}


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True,
                          timeout=240).stdout


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.path.isfile(PACKAGE):
            raise AssertionError("no package at %r; run packaging_deb_build first" % PACKAGE)
        cls.package = PACKAGE
        cls.work = tempfile.mkdtemp(prefix="veloriant-deb-")
        cls.tree = os.path.join(cls.work, "tree")
        try:
            run("dpkg-deb", "-x", cls.package, cls.tree)
        except BaseException:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def field(self, name):
        return run("dpkg-deb", "-f", self.package, name).strip()

    def test_fields(self):
        self.assertRegex(MAINTAINER, r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+>$")
        expected = {
            "Package": "veloriant-desktop",
            "Version": "0.1.0",
            "Maintainer": MAINTAINER,
            "Architecture": run("dpkg", "--print-architecture").strip(),
        }
        for field, value in expected.items():
            with self.subTest(field=field):
                self.assertEqual(self.field(field), value)

    def test_description_has_the_summary_and_an_extended_text(self):
        summary, *extended = self.field("Description").splitlines()
        self.assertEqual(summary, "Veloriant desktop app")
        self.assertGreaterEqual(len(extended), 2)

    def test_dependencies_are_those_of_the_linked_libraries(self):
        # "libc6 (>= 2.34), libgtk-3-0 (>= 3.21.4), ..." as dpkg-shlibdeps writes it
        depends = {}
        for entry in self.field("Depends").split(","):
            name, _, version = entry.strip().partition(" ")
            depends[name] = version
        for name in LINKED_PACKAGES:
            with self.subTest(package=name):
                self.assertRegex(depends.get(name, "missing"), r"^\(>= [0-9][^)]*\)$")

    def test_lists_the_app_its_entry_and_icons(self):
        listed = {line.split()[-1].removeprefix("./") for line in
                  run("dpkg-deb", "-c", self.package).splitlines()}
        for name in [EXECUTABLE, BRIDGE_MODULE, DESKTOP_ENTRY, COPYRIGHT, CHANGELOG, MANUAL_PAGE,
                     *ICONS]:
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

    def test_compressed_documents_carry_no_name_or_time(self):
        for name in (CHANGELOG, MANUAL_PAGE):
            with self.subTest(document=name):
                with open(os.path.join(self.tree, name), "rb") as file:
                    header = file.read(10)
                self.assertEqual(header[:3], b"\x1f\x8b\x08")  # gzip, deflate
                self.assertEqual(header[3] & 0x08, 0, "the original name is stored")
                self.assertEqual(header[4:8], b"\0\0\0\0", "a time stamp is stored")

    def test_changelog_names_this_version_and_the_maintainer(self):
        changelog = os.path.join(self.work, "changelog")
        with gzip.open(os.path.join(self.tree, CHANGELOG), "rb") as source, \
                open(changelog, "wb") as target:
            shutil.copyfileobj(source, target)
        for field in ("Version", "Maintainer"):
            with self.subTest(field=field):
                self.assertEqual(run("dpkg-parsechangelog", "-l", changelog, "-S", field).strip(),
                                 self.field(field))


if __name__ == "__main__":
    unittest.main()
