"""The demo page (web/demo) in the real window: it connects to the stage
simulator by itself and shows its slides."""

import os
import shutil
import tempfile
import unittest

from demo_site import DemoTest


class DemoPageTest(DemoTest):
    def test_demo_connects_on_load_and_shows_the_current_slide(self):
        folder = tempfile.mkdtemp(prefix="veloriant-e2e-")
        self.addCleanup(shutil.rmtree, folder, True)
        deck = os.path.join(folder, "deck.txt")
        with open(deck, "w") as file:
            file.write("Grace and peace\nto all of you\n\nSecond slide\n")
        simulator = self.start_simulator("--interval-ms", "0", "--slides", deck)
        self.server.visit("http://localhost:3000/index.html?host=" + simulator.host)
        # The demo asks for /ready once a slide from the simulator is on screen.
        ready = self.server.report("ready")
        self.assertEqual(ready["slide"], ["Grace and peace\nto all of you"])


if __name__ == "__main__":
    unittest.main()
