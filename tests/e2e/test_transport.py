"""The bridge's transport, the function through which the page-side bridge
sends its calls: the page's own scripts and every frame find no trace of it."""

import unittest

from harness import DesktopTest, page

TRANSPORT = "__veloriant_bridge_transport__"

# Looks for the transport from a document's first script.
LOOK = """
<script>
const look = () => ({
  property: typeof window[%(name)r],
  named: Object.getOwnPropertyNames(window).filter(name => name.includes("transport")),
});
</script>
""" % {"name": TRANSPORT}

FRAMED = LOOK + """
<script>
report(new URLSearchParams(location.search).get("as"), look());
</script>
"""

# The top page looks, makes a call, then has a frame of its own origin and
# one of another origin look for themselves.
TOP = LOOK + """
<script>
(async () => {
  const seen = look();
  seen.call = await attempt("plugin:app|version", {});
  await report("top", seen);
  for (const [base, as] of [["http://localhost:3000", "same"], ["http://127.0.0.1:3001", "other"]]) {
    const frame = document.createElement("iframe");
    frame.src = base + "/framed?as=" + as;
    document.body.appendChild(frame);
  }
})();
</script>
"""


class TransportTest(DesktopTest):
    def test_no_document_finds_the_transport(self):
        self.server.pages["/framed"] = page(FRAMED)
        self.visit("/top", page("", TOP))
        top = self.server.report("top")
        self.assertTrue(top.pop("call")["ok"])
        cases = {"top": top, "same": self.server.report("same"),
                 "other": self.server.report("other")}
        for name, seen in cases.items():
            with self.subTest(document=name):
                self.assertEqual(seen, {"property": "undefined", "named": []})


if __name__ == "__main__":
    unittest.main()
