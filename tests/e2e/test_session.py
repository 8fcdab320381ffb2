"""The session a browser keeps: a login cookie survives a restart while a session cookie ends
with the app, and the theme that the page is told is the one the desktop shows."""

import os
import unittest

from harness import DesktopTest, page

COOKIES = """
<script>
const found = document.cookie;
document.cookie = "login=kept; max-age=86400; path=/";
document.cookie = "visit=this-run; path=/";
report("cookies", found);
</script>
"""

THEME = """
<script>
(async () => report("theme", {
  answer: await ipc().invoke("plugin:window|theme", {}),
  page: matchMedia("(prefers-color-scheme: dark)").matches ? "dark" : "light",
}))();
</script>
"""


class SessionTest(DesktopTest):
    def restart(self, **env):
        self.desktop.keys("ctrl+q")
        self.assertEqual(self.desktop.wait_exit(), 0)
        self.desktop.stop_app()
        self.desktop.env.update(env)
        self.desktop.launch()

    def test_a_login_cookie_survives_a_restart_and_a_session_cookie_does_not(self):
        self.visit("/cookies", page(COOKIES))
        self.assertEqual(self.server.report("cookies"), "")
        self.restart()
        self.visit("/cookies", page(COOKIES))
        self.assertEqual(self.server.report("cookies"), "login=kept")
        identifier = os.environ.get("VELORIANT_IDENTIFIER", "ai.veloriant.desktop")
        self.assertTrue(os.path.isfile(
            os.path.join(self.desktop.data_home, identifier, "cookies.sqlite")))

    def test_the_theme_is_the_desktops(self):
        for gtk_theme, theme in (("Adwaita:dark", "dark"), ("Adwaita", "light")):
            with self.subTest(gtk_theme):
                self.restart(GTK_THEME=gtk_theme)
                self.visit("/theme", page(THEME))
                self.assertEqual(self.server.report("theme"), {"answer": theme, "page": theme})


if __name__ == "__main__":
    unittest.main()
