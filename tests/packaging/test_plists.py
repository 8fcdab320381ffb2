"""The macOS bundle's property list and the code-signing entitlements."""

import os
import plistlib
import unittest

SOURCE = os.environ.get("VELORIANT_SOURCE_DIR", "../..")
BINARY = os.environ.get("VELORIANT_BINARY_DIR", "")
IDENTIFIER = os.environ.get("VELORIANT_IDENTIFIER", "")
VERSION = os.environ.get("VELORIANT_VERSION", "0.1.0")

ENTITLEMENTS = {
    "com.apple.security.cs.allow-jit",
    "com.apple.security.cs.allow-unsigned-executable-memory",
    "com.apple.security.cs.disable-library-validation",
    "com.apple.security.device.audio-input",
    "com.apple.security.device.camera",
    "com.apple.security.network.client",
    "com.apple.security.network.server",
}

USAGE_DESCRIPTIONS = (
    "NSMicrophoneUsageDescription",
    "NSCameraUsageDescription",
    "NSScreenCaptureUsageDescription",
)


def load(path):
    with open(path, "rb") as file:
        return plistlib.load(file)


class InfoPlistTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        path = os.path.join(BINARY, "packaging", "Info.plist")
        if not BINARY or not os.path.exists(path):
            raise AssertionError("no configured Info.plist at %r; configure the build first" % path)
        cls.info = load(path)

    def test_identity_and_version(self):
        expected = {
            "CFBundleIdentifier": IDENTIFIER,
            "CFBundleName": "Veloriant AI",
            "CFBundleDisplayName": "Veloriant AI",
            "CFBundleShortVersionString": "0.1.0",
            "CFBundleVersion": "0.1.0",
            "LSMinimumSystemVersion": "10.15",
            "CFBundleExecutable": "veloriant-desktop",
            "CFBundleIconFile": "icon.icns",
            "CFBundlePackageType": "APPL",
        }
        self.assertTrue(IDENTIFIER, "VELORIANT_IDENTIFIER is not set")
        self.assertEqual(VERSION, "0.1.0")
        for key, value in expected.items():
            with self.subTest(key=key):
                self.assertEqual(self.info.get(key), value)

    def test_icon_file_is_shipped(self):
        self.assertTrue(os.path.isfile(os.path.join(SOURCE, "icons", self.info["CFBundleIconFile"])))

    def test_usage_descriptions_are_sentences(self):
        for key in USAGE_DESCRIPTIONS:
            with self.subTest(key=key):
                text = self.info.get(key)
                self.assertIsInstance(text, str)
                self.assertRegex(text, r"^Veloriant AI .{10,}\.$")

    def test_nothing_left_unconfigured(self):
        for key, value in self.info.items():
            with self.subTest(key=key):
                self.assertNotIn("@", str(value))


class EntitlementsTest(unittest.TestCase):
    def test_exactly_the_seven_rights_each_true(self):
        entitlements = load(os.path.join(SOURCE, "packaging", "macos", "entitlements.plist"))
        self.assertEqual(set(entitlements), ENTITLEMENTS)
        for key, value in entitlements.items():
            with self.subTest(key=key):
                self.assertIs(value, True)


if __name__ == "__main__":
    unittest.main()
