"""Pop-ups for a sign-in: an own page opens one during a click, the pop-up's page reports back
to its opener and closes itself, and it gets no command; pages elsewhere, pages without a click
and a fourth pop-up at once get none."""

import subprocess
import unittest

from harness import WAIT, DesktopTest, page, run, wait_until

# A click anywhere in the window opens the pop-ups `names` (one per name); the page reports
# which opened, then every message it receives.
OPENER = """
<button id="open" style="position: fixed; inset: 0; width: 100%%; height: 100%%">Sign in</button>
<script>
const open = () => report("opened", %s.map(name =>
  window.open("/signin", name, "width=420,height=520") !== null));
addEventListener("message", event => report("message", event.data));
if (%s) open(); else document.getElementById("open").addEventListener("click", open);
report("ready", true);
</script>
"""

# The provider's page, in the pop-up: it tries two commands, tells its opener, and closes when
# the test lets it. No test prelude: it is no page the test sends the window to.
SIGNIN = """<!doctype html><html><head><title>Sign in</title></head><body><script>
(async () => {
  const refusals = [];
  for (const command of ["plugin:app|name", "propresenter_stage_disconnect"]) {
    try {
      await window.__VELORIANT_IPC__.invoke(command, {});
      refusals.push("ran " + command);
    } catch (error) {
      refusals.push(error);
    }
  }
  window.opener.postMessage({token: "signed in", refusals}, "*");
  while ((await fetch("/may-close")).status !== 200)
    await new Promise(resolve => setTimeout(resolve, 50));
  window.close();
})();
</script></body></html>"""

OTHER_SITE = "http://127.0.0.1:3001"


class PopupTest(DesktopTest):
    @classmethod
    def prepare_desktop(cls, desktop):
        cls.server.pages["/signin"] = SIGNIN

    def opened(self, names, base="http://localhost:3000", on_load=False):
        """Shows the opener from `base`, has it open `names` (at once, or on a click), and
        returns which opened."""
        self.visit("/opener", page(OPENER % (names, "true" if on_load else "false")), base)
        self.server.report("ready")
        if not on_load:
            self.desktop.click_middle()
        return self.server.report("opened")

    def popups(self):
        # xdotool fails when it finds none.
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Sign in$"],
                              env=self.desktop.env, capture_output=True, text=True,
                              timeout=WAIT).stdout.split()

    def test_a_sign_in_round_trip_and_the_pop_ups_refused(self):
        self.assertEqual(self.opened(["elsewhere"], OTHER_SITE), [False])
        self.assertEqual(self.opened(["unasked"], on_load=True), [False])

        self.assertEqual(self.opened(["signin"]), [True])
        refused = "Command %s not allowed by ACL"
        self.assertEqual(self.server.report("message"), {
            "token": "signed in",
            "refusals": [refused % "plugin:app|name", refused % "propresenter_stage_disconnect"],
        })
        popup = wait_until(self.popups, "the pop-up, titled by its page")[0]
        geometry = run(["xwininfo", "-id", popup], env=self.desktop.env)
        self.assertIn("Width: 420", geometry)
        self.assertIn("Height: 520", geometry)
        self.server.pages["/may-close"] = "yes"
        wait_until(lambda: not self.popups(), "the pop-up to close itself")

        del self.server.pages["/may-close"]
        self.assertEqual(self.opened(["a", "b", "c", "d"]), [True, True, True, False])


if __name__ == "__main__":
    unittest.main()
