"""The committed icons: sizes and formats, and the window icon built into the app."""

import os
import shutil
import struct
import subprocess
import unittest

SOURCE = os.environ.get("VELORIANT_SOURCE_DIR", "../..")
CONVERT = "/usr/bin/convert"  # the system's ImageMagick


def path(*parts):
    return os.path.join(SOURCE, *parts)


def read(*parts):
    with open(path(*parts), "rb") as file:
        return file.read()


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError("not a PNG file")
    return struct.unpack(">II", data[16:24])


class IconsTest(unittest.TestCase):
    def test_pngs_have_their_sizes(self):
        for name, size in (("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)):
            with self.subTest(icon=name):
                self.assertEqual(png_size(read("icons", name)), (size, size))

    def test_icns_holds_every_size_up_to_1024(self):
        data = read("icons", "icon.icns")
        self.assertEqual(data[:4], b"icns")
        self.assertEqual(struct.unpack(">I", data[4:8])[0], len(data))
        types = set()
        offset = 8
        while offset < len(data):
            kind, length = struct.unpack(">4sI", data[offset:offset + 8])
            types.add(kind)
            offset += length
        self.assertEqual(offset, len(data))
        for kind in (b"il32", b"it32", b"ic08", b"ic09", b"ic10"):
            self.assertIn(kind, types)

    def test_ico_holds_16_to_256(self):
        data = read("icons", "icon.ico")
        reserved, kind, count = struct.unpack("<HHH", data[:6])
        self.assertEqual((reserved, kind), (0, 1))
        # A width or height of 0 in the directory stands for 256.
        sizes = {data[6 + 16 * i] or 256 for i in range(count)}
        self.assertTrue({16, 32, 48, 256} <= sizes, sizes)

    def test_window_icon_is_the_32_pixel_icon(self):
        rgba = read("config", "window_icon.rgba")
        self.assertEqual(len(rgba), 32 * 32 * 4)
        if not shutil.which(CONVERT):
            self.skipTest("ImageMagick is not installed")
        pixels = subprocess.run([CONVERT, path("icons", "32x32.png"), "-depth", "8", "rgba:-"],
                                check=True, capture_output=True).stdout
        self.assertEqual(rgba, pixels, "config/window_icon.rgba is stale: run scripts/icons")


if __name__ == "__main__":
    unittest.main()
