"""A stage peer that floods slides while the page is stalled: the page is
handed a bounded number of them afterwards, the latest one among them, and
every status."""

import json
import threading
import unittest

from harness import WAIT, Answer, DesktopTest, page
from stage_peer import CLOSE, StagePeer, read_frame, text_frame

SLIDES = 5000
OUTBOX_CAPACITY = 1024  # the bound of a page's event outbox (shell/app/event_outbox.h)

# Listens to slides and statuses, connects to the peer, and once the link is
# authenticated stalls in a synchronous request that the server holds while
# the peer floods. Reports what it was handed afterwards, once "disconnected"
# has come.
PAGE = """
<script>
(async () => {
  const slides = [];
  const statuses = [];
  let authed, ended;
  const authenticated = new Promise(resolve => { authed = resolve; });
  const disconnected = new Promise(resolve => { ended = resolve; });
  await ipc().listen("propresenter:slide", message => slides.push(Number(message.payload.next)));
  await ipc().listen("propresenter:status", message => {
    statuses.push(message.payload.status);
    if (message.payload.status === "authed") authed();
    if (message.payload.status === "disconnected") ended();
  });
  await ipc().invoke("propresenter_stage_connect", {host: %(host)s, password: "secret"});
  await within(authenticated, "authed");
  const stall = new XMLHttpRequest();
  stall.open("GET", "/stall", false);
  stall.send();
  await within(disconnected, "disconnected");
  await report("flood", {slides: slides, statuses: statuses});
})().catch(error => report("flood", {error: String(error)}));
</script>
"""


class Flood:
    """A stage display's behaviour: it accepts the login, then on cue sends
    slides numbered 1 to SLIDES as fast as it can, then a Close, and says when
    the link has answered the Close, that is, read everything before it."""

    def __init__(self):
        self.start = threading.Event()
        self.closed = threading.Event()

    def __call__(self, connection, incoming):
        read_frame(incoming)  # the login
        connection.sendall(text_frame(json.dumps({"acn": "ath", "ath": True, "err": ""})))
        if not self.start.wait(WAIT):
            return
        for number in range(1, SLIDES + 1):
            connection.sendall(text_frame(json.dumps({"acn": "fv", "ary": [
                {"acn": "cs", "txt": "slide"}, {"acn": "ns", "txt": str(number)}]})))
        connection.sendall(bytes([0x80 | CLOSE, 2]) + (1000).to_bytes(2, "big"))
        while (frame := read_frame(incoming)) and frame[0] != CLOSE:
            pass
        if frame:
            self.closed.set()


class FloodTest(DesktopTest):
    def test_a_stalled_page_gets_the_latest_slide_and_every_status(self):
        flood = Flood()
        peer = StagePeer(flood, once=True)
        stalled = threading.Event()
        release = threading.Event()

        def stall():
            stalled.set()
            release.wait(WAIT)

        self.server.pages["/stall"] = Answer(200, {"Content-Type": "text/plain"}, b"",
                                             before=stall)
        try:
            self.visit("/flood", page(PAGE % {"host": json.dumps(peer.host)}))
            self.assertTrue(stalled.wait(WAIT), "the page never stalled")
            flood.start.set()
            self.assertTrue(flood.closed.wait(WAIT), "the link never read the flood")
            release.set()
            seen = self.server.report("flood")
        finally:
            release.set()
            peer.close()
        self.assertNotIn("error", seen)
        self.assertEqual(seen["statuses"], ["connected", "authed", "disconnected"])
        slides = seen["slides"]
        # What the engine was handed before the outbox waited for the page's reply (under twice
        # the outbox's bound), and what waited in the outbox.
        self.assertLessEqual(len(slides), 3 * OUTBOX_CAPACITY)
        self.assertEqual(slides[-1], SLIDES)
        self.assertEqual(slides, sorted(set(slides)))


if __name__ == "__main__":
    unittest.main()
