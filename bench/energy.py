"""P7: what a live service costs the machine, in CPU time and context switches
of every process of the app, against MiniBrowser showing the same page with
the same slides read on a WebSocket of its own.

The simulator changes the slide every 5 s and sends the current slide again
every second. Both windows show one page that puts the current and next
slide's texts on screen when they change; only its source differs: the
app's Stage App link or official API link, or the page's own WebSocket to
the stage display. Idle is the same page with no link. Each window starts a
few seconds after the page shows its first slide, so that loading is over.
"""

import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import process_usage  # noqa: E402
from window import MINIBROWSER, BenchServer, start_app, start_simulator  # noqa: E402
from harness import WAIT, Desktop  # noqa: E402

LIVE_WINDOW = 180  # seconds
IDLE_WINDOW = 600
SETTLE = 5.0  # seconds from the first slide shown to the window's start
SLIDE_EVERY_MS = 5000
RESENT_PER_SECOND = 1

PAGE = """<!doctype html><html><head><meta charset='utf-8'><title>live</title>
<style>
body{font:40px sans-serif;margin:1em;background:#111;color:#eee}
#next{color:#999;font-size:28px;margin-top:1em}
</style></head>
<body><div id=current>&nbsp;</div><div id=next>&nbsp;</div>
<script>
const source = "%(source)s", host = "%(host)s";
const current = document.getElementById("current"), next = document.getElementById("next");
let ready = false;
function report(name, data) {
  fetch("/report/" + name, {method: "POST", body: JSON.stringify(data)});
}
function show(slide) {
  if (current.textContent !== slide.current) current.textContent = slide.current;
  if (next.textContent !== slide.next) next.textContent = slide.next;
  if (!ready) { ready = true; report("ready", {}); }
}
function ended(why) { report("ended", {why: why}); }
function fromStageDisplay(text) {
  const message = JSON.parse(text);
  if (message.acn === "ath" && !message.ath) ended("refused: " + message.err);
  if (message.acn !== "fv") return;
  const txt = name => (message.ary.find(item => item.acn === name) || {}).txt || "";
  show({current: txt("cs"), next: txt("ns")});
}
(async () => {
  if (source === "none") {
    report("ready", {});
  } else if (source === "websocket") {
    const socket = new WebSocket("ws://" + host + "/stagedisplay");
    socket.onmessage = message => fromStageDisplay(message.data);
    socket.onclose = () => ended("closed");
    socket.onopen = () => socket.send(JSON.stringify({acn: "ath", ptl: 610, pwd: "propresenter"}));
  } else {
    const ipc = window.__VELORIANT_IPC__;
    await ipc.listen("propresenter:slide", event => show(event.payload));
    await ipc.listen("propresenter:status", event => {
      const status = event.payload.status;
      if (status === "error" || status === "disconnected") ended(event.payload);
    });
    if (source === "stage")
      await ipc.invoke("propresenter_stage_connect", {host: host, password: "propresenter"});
    else
      await ipc.invoke("propresenter_api_connect", {host: host});
  }
})().catch(error => ended(String(error)));
</script></body></html>"""


def start_minibrowser(artifacts, name):
    desktop = Desktop(MINIBROWSER, artifacts, name)
    log = open(desktop.log, "ab")
    desktop.process = subprocess.Popen([MINIBROWSER, "http://localhost:3000/"], env=desktop.env,
                                       stdout=log, stderr=subprocess.STDOUT,
                                       start_new_session=True)
    log.close()
    return desktop


def start_ours(app):
    return lambda artifacts, name: start_app(app, artifacts, name)


def measure(start, source, host, artifacts, name, seconds):
    """The usage of the app or browser that `start` launches while its page
    shows slides from `source` for `seconds`."""
    server = BenchServer(PAGE % {"source": source, "host": host}, isolated=False)
    desktop = None
    try:
        desktop = start(artifacts, name)
        server.report("ready", WAIT)
        time.sleep(SETTLE)
        usage = process_usage.measure(desktop.process.pid, seconds)
        with open(os.path.join(artifacts, name + ".json"), "w") as file:
            json.dump(usage, file, indent=1)  # the threads, for a closer look
        if server.reported("ended"):
            raise RuntimeError("%s: the page's slides stopped: %s" % (name, server.report("ended")))
        return usage
    finally:
        if desktop:
            desktop.close()
        server.close()


# What each run measures: (key, who, page source, live or idle).
SCENARIOS = (
    ("reference", "minibrowser", "websocket", "live"),
    ("stage", "ours", "stage", "live"),
    ("api", "ours", "api", "live"),
    ("idle", "ours", "none", "idle"),
    ("idle_reference", "minibrowser", "none", "idle"),
)


def runs(app, simulator, artifacts, count, window=LIVE_WINDOW, idle_window=IDLE_WINDOW,
         only=None):
    """Per run, the usage of every scenario (or of those named in `only`),
    each run in the opposite order of the one before."""
    starts = {"ours": start_ours(app), "minibrowser": start_minibrowser}
    scenarios = [s for s in SCENARIOS if only is None or s[0] in only]
    sim, host = start_simulator(simulator, "--interval-ms", str(SLIDE_EVERY_MS), "--rate",
                                str(RESENT_PER_SECOND))
    try:
        results = []
        for run in range(count):
            usage = {}
            for key, who, source, kind in scenarios[::-1] if run % 2 else scenarios:
                seconds = window if kind == "live" else idle_window
                usage[key] = measure(starts[who], source, host, artifacts,
                                     "energy_%s_%d" % (key, run), seconds)
            results.append(usage)
        return results
    finally:
        sim.terminate()
        sim.wait(timeout=WAIT)


def figures(usage):
    """The per-minute figures of one window."""
    return {
        "all_cpu": process_usage.per_minute(usage),
        "ui_network_cpu": process_usage.per_minute(usage, ("ui", "network")),
        "ui_cpu": process_usage.per_minute(usage, ("ui",)),
        "web_cpu": process_usage.per_minute(usage, ("web",)),
        "network_cpu": process_usage.per_minute(usage, ("network",)),
        "switches": process_usage.per_minute(usage, key="switches"),
    }


if __name__ == "__main__":
    # A short look with the threads: energy.py BUILD [SECONDS [SCENARIO,...]]
    build = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30
    only = sys.argv[3].split(",") if len(sys.argv) > 3 else None
    results = runs(os.path.join(build, "bench", "veloriant-desktop-bench"),
                   os.path.join(build, "tools", "stage-sim", "stage-sim"),
                   os.path.abspath("artifacts/bench"), 1, seconds, seconds, only)
    for key, usage in results[0].items():
        print("== %s: %s" % (key, json.dumps({k: round(v, 3) for k, v in figures(usage).items()})))
        print(process_usage.thread_table(usage))
