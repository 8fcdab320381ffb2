"""The demo page (web/demo) in the real window: it connects to the stage
simulator by itself, on "auto": through the official API where the simulator
serves it, through the Stage App where it plays ProPresenter before 7.9."""

import os
import shutil
import tempfile
import unittest

from demo_site import DemoTest


class DemoPageTest(DemoTest):
    def test_demo_connects_on_load_and_shows_the_current_slide_from_the_live_source(self):
        folder = tempfile.mkdtemp(prefix="veloriant-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        deck = os.path.join(folder, "deck.txt")
        with open(deck, "w") as file:
            file.write("Grace and peace\nto all of you\n\nSecond slide\n")
        for options, source in ((), "api"), (("--no-api",), "stage"):
            with self.subTest(source=source):
                if source == "stage":
                    # The demo never leaves its page: a new app starts on the test's own.
                    self.desktop.stop_app()
                    self.desktop.launch()
                simulator = self.start_simulator("--interval-ms", "0", "--slides", deck, *options)
                self.server.visit("http://localhost:3000/index.html?host=" + simulator.host)
                # The demo asks for /ready once a slide from the simulator is on screen.
                ready = self.server.report("ready")
                self.assertEqual(ready["slide"], ["Grace and peace\nto all of you"])
                self.assertEqual(ready["source"], [source])
                simulator.stop()


if __name__ == "__main__":
    unittest.main()
