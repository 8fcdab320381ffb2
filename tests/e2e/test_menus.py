"""The menu bar, About and one running instance, under a window manager and a
session bus: menus opened by keyboard and by clicks act on the page and the
window, and the window's states are read from outside, as the desktop sees
them."""

import subprocess
import unittest

from harness import WAIT, DesktopTest, page, run, wait_until

TEXT = """
<p id="text">Veloriant clipboard words</p>
<script>
window.addEventListener("load", () => requestAnimationFrame(() =>
  report("text", {height: window.innerHeight, width: window.innerWidth})));
</script>
"""

# Reports the field's value after each change.
FIELD = """
<input id="field" autofocus>
<script>
const field = document.getElementById("field");
field.addEventListener("input", () => report("field", field.value));
field.focus();
report("field-ready", document.activeElement === field);
</script>
"""

MAXIMIZED = """
<script>
(async () => {
  if (location.search === "?toggle")
    await ipc().invoke("plugin:window|internal_toggle_maximize", {});
  report("maximized", await ipc().invoke("plugin:window|is_maximized", {}));
})();
</script>
"""


class MenuDesktopTest(DesktopTest):
    """The app under openbox; menus are driven as a user would."""

    window_manager = True

    def run_x(self, *command):
        return run(list(command), env=self.desktop.env)

    def visible_windows(self, *criteria):
        # xdotool fails when it finds none.
        return subprocess.run(["xdotool", "search", "--onlyvisible", *criteria],
                              env=self.desktop.env, capture_output=True, text=True,
                              timeout=WAIT).stdout.split()

    def menu_is_open(self):
        for window in self.visible_windows("--pid", str(self.desktop.process.pid)):
            # A window may go between the search and this look (a menu closing,
            # the app quitting): xprop then fails, and it is no open menu.
            kind = subprocess.run(["xprop", "-id", window, "_NET_WM_WINDOW_TYPE"],
                                  env=self.desktop.env, capture_output=True, text=True,
                                  timeout=WAIT).stdout
            if "_NET_WM_WINDOW_TYPE_POPUP_MENU" in kind:
                return True
        return False

    def open_menu(self, *keys):
        self.desktop.keys(*keys)
        wait_until(self.menu_is_open, "the menu to open")

    def choose(self, menu_key, item_key):
        """Opens a menu by its mnemonic and chooses an item by its own."""
        self.open_menu(menu_key)
        self.desktop.xdotool("key", item_key)
        wait_until(lambda: not self.menu_is_open(), "the menu to close")

    def colours(self, window):
        """How many colours the window shows: a window not drawn yet shows one."""
        image = subprocess.run(["import", "-window", window, "png:-"], env=self.desktop.env,
                               capture_output=True, check=True, timeout=WAIT).stdout
        return int(subprocess.run(["identify", "-format", "%k", "-"], input=image,
                                  capture_output=True, check=True, timeout=WAIT).stdout)

    def states(self):
        """The window's _NET_WM_STATE as the window manager keeps it."""
        return self.run_x("xprop", "-id", self.desktop.window, "_NET_WM_STATE")

    def wait_state(self, present, *states):
        wait_until(lambda: all((state in self.states()) == present for state in states),
                   "%s to be %s" % (" and ".join(states), "set" if present else "cleared"))

    def menu_bar_height(self):
        self.visit("/text", page(TEXT))
        viewport = self.server.report("text")
        self.assertEqual((viewport["width"], viewport["height"]), (1280, 800))
        _, _, width, height = self.desktop.geometry()
        self.assertEqual(width, 1280)
        self.assertGreater(height, 800, "the menu bar adds to the window")
        return height - 800


class MenuTest(MenuDesktopTest):
    session_bus = True

    def test_menus_open_by_keyboard_and_select_all_and_copy_take_the_page_text(self):
        self.menu_bar_height()
        self.open_menu("F10", "Right")  # File, then Edit
        self.desktop.screenshot("menu-edit")
        self.desktop.xdotool("key", "Escape", "Escape")
        wait_until(lambda: not self.menu_is_open(), "the menu to close")
        self.choose("alt+e", "a")
        self.choose("alt+e", "c")
        clipboard = lambda: self.run_x("xclip", "-o", "-selection", "clipboard")
        wait_until(lambda: "Veloriant clipboard words" in clipboard(), "the copied text")

    def test_paste_undo_and_redo_in_a_text_field(self):
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard"],
                                 env=self.desktop.env, stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            owner.stdin.write(b"pasted words")
            owner.stdin.close()
            self.visit("/field", page(FIELD))
            self.assertTrue(self.server.report("field-ready"))
            for item, value in (("p", "pasted words"), ("u", ""), ("r", "pasted words")):
                with self.subTest(item=item):
                    self.choose("alt+e", item)
                    self.assertEqual(self.server.report("field"), value)
        finally:
            owner.kill()
            owner.wait()

    def test_about_is_a_dialog_of_the_window(self):
        self.choose("alt+h", "a")
        about = lambda: self.visible_windows("--name", "^About Veloriant AI$")
        dialog = wait_until(about, "the About dialog")[0]
        properties = self.run_x("xprop", "-id", dialog, "_NET_WM_STATE", "WM_TRANSIENT_FOR")
        self.assertIn("_NET_WM_STATE_MODAL", properties)
        self.assertIn("window id # 0x%x" % int(self.desktop.window), properties)
        wait_until(lambda: self.colours(dialog) > 16, "the About dialog to be drawn")
        self.desktop.screenshot("about")
        self.desktop.xdotool("windowfocus", "--sync", dialog, "key", "Escape")
        wait_until(lambda: not about(), "the About dialog to close")

    def maximized_says(self, query=""):
        self.server.pages["/maximized"] = page(MAXIMIZED)
        self.server.visit("http://localhost:3000/maximized" + query)
        return self.server.report("maximized")

    def test_window_states_and_a_second_launch(self):
        full = "_NET_WM_STATE_FULLSCREEN"
        self.choose("alt+v", "s")
        self.wait_state(True, full)
        self.desktop.keys("F11")
        self.wait_state(False, full)

        maximized = ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ")
        self.choose("alt+w", "m")
        self.wait_state(True, *maximized)
        self.assertIs(self.maximized_says(), True)
        # The window manager carries a toggle out after the call returns, so
        # the page asks again once the window shows the new state.
        self.maximized_says("?toggle")
        self.wait_state(False, *maximized)
        self.assertIs(self.maximized_says(), False)
        self.maximized_says("?toggle")
        self.wait_state(True, *maximized)
        self.assertIs(self.maximized_says(), True)
        self.choose("alt+w", "m")
        self.wait_state(False, *maximized)

        hidden = "_NET_WM_STATE_HIDDEN"
        self.choose("alt+w", "n")
        self.wait_state(True, hidden)
        # A second launch hands over to this one, which comes forward, and ends.
        second = subprocess.Popen([self.app], env=self.desktop.env, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            self.assertEqual(second.wait(timeout=WAIT), 0)
        finally:
            second.kill()
            second.wait()
        self.wait_state(False, hidden)
        self.assertEqual(len(self.visible_windows("--name", "^Veloriant AI$")), 1)


class CloseAndQuitTest(MenuDesktopTest):
    def test_quit_and_close_window_end_the_app(self):
        self.choose("alt+f", "q")
        self.assertEqual(self.desktop.wait_exit(), 0)

        # By mouse: File is the first title on the bar, Close Window its first item.
        self.desktop.launch()
        bar = self.menu_bar_height()
        x, y, _, _ = self.desktop.geometry()
        self.desktop.click(x + 16, y + bar // 2)
        wait_until(self.menu_is_open, "the File menu to open")
        self.desktop.click(x + 40, y + bar + bar // 2 + 4)
        self.assertEqual(self.desktop.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
