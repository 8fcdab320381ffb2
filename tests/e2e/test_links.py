"""Links that open a new window go to the desktop's default application."""

import os
import stat
import unittest

from harness import DesktopTest, page, wait_until

LINKS = """
<style>
  a, button { display: block; width: 400px; font-size: 32px; margin: 24px; }
</style>
<a id="https" href="https://example.com/path?q=1" target="_blank">https link</a>
<a id="file" href="file:///etc/hostname" target="_blank">file link</a>
<a href="https://example.org/inner" target="_blank"><span id="inner">text inside a link</span></a>
<button id="done">done</button>
<script>
const token = String(Math.random());
function centre(id) {
  const box = document.getElementById(id).getBoundingClientRect();
  return [Math.round(box.left + box.width / 2), Math.round(box.top + box.height / 2)];
}
document.getElementById("done").addEventListener("click", async () => {
  await report("links-done", {href: location.href, token: token});
});
report("links", {token: token, https: centre("https"), file: centre("file"),
                 inner: centre("inner"), done: centre("done"), height: window.innerHeight});
</script>
"""


class LinksTest(DesktopTest):
    @classmethod
    def prepare_desktop(cls, desktop):
        """Makes a recorder the default application for web addresses."""
        cls.opened = os.path.join(desktop.root, "opened.txt")
        recorder = os.path.join(desktop.root, "record-address")
        with open(recorder, "w") as script:
            script.write("#!/bin/sh\nprintf '%%s\\n' \"$1\" >> '%s'\n" % cls.opened)
        os.chmod(recorder, stat.S_IRWXU)
        applications = os.path.join(desktop.data_home, "applications")
        os.makedirs(applications)
        with open(os.path.join(applications, "veloriant-e2e-recorder.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
                        "Exec=%s %%u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n"
                        % recorder)
        with open(os.path.join(desktop.config_home, "mimeapps.list"), "w") as defaults:
            defaults.write("[Default Applications]\n"
                           "x-scheme-handler/https=veloriant-e2e-recorder.desktop\n"
                           "x-scheme-handler/http=veloriant-e2e-recorder.desktop\n")

    def recorded(self):
        if not os.path.exists(self.opened):
            return []
        with open(self.opened) as lines:
            return lines.read().splitlines()

    def click(self, spots, name):
        # The page fills the window below the menu bar.
        x, y, _, height = self.desktop.geometry()
        top = y + height - spots["height"]
        self.desktop.click(x + spots[name][0], top + spots[name][1])

    def click_links(self, base, links):
        """Visits the link page at `base` and clicks `links` in order; returns
        where the page's elements are and its token."""
        self.server.pages["/links"] = page(LINKS)
        self.server.visit(base + "/links")
        spots = self.server.report("links")
        for link in links:
            self.click(spots, link)
        return spots

    def finish(self, spots):
        """Clicks `done`; returns the address and token of the page then shown."""
        self.click(spots, "done")
        return self.server.report("links-done")

    def test_blank_links_open_in_the_default_application_only_from_own_pages(self):
        # A remote page's click is refused and opens nothing.
        spots = self.click_links("http://127.0.0.1:3000", ["https"])
        after = self.finish(spots)
        self.assertEqual(after, {"href": "http://127.0.0.1:3000/links", "token": spots["token"]})

        # On an own page: the file link is left to the engine, which opens no
        # window; the two web links go to the recorder.
        spots = self.click_links("http://localhost:3000", ["file", "inner", "https"])
        wait_until(lambda: len(self.recorded()) >= 2, "the default application to be started")
        after = self.finish(spots)
        self.assertEqual(after, {"href": "http://localhost:3000/links", "token": spots["token"]})
        # Each address is recorded by its own process, so in either order.
        self.assertCountEqual(self.recorded(),
                              ["https://example.org/inner", "https://example.com/path?q=1"])
        windows = self.desktop.xdotool("search", "--onlyvisible", "--class", "veloriant-desktop")
        self.assertEqual(windows.split(), [self.desktop.window])
        self.desktop.screenshot("links")


if __name__ == "__main__":
    unittest.main()
