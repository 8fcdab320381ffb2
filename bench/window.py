"""Benchmarks of the real window: the app (veloriant-desktop-bench) and
MiniBrowser in private X servers, against pages served on localhost:3000 the
way the end-to-end tests serve them.

Each function returns plain numbers; bench/run.py makes the table. Pages that
measure time are served cross-origin isolated, which gives performance.now()
a resolution of 20 us instead of 1 ms.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import WAIT, Desktop, PageServer  # noqa: E402

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
PNG_SIZE = 10_000_000
SETTLE = 3.0  # seconds between "loaded" and reading memory

HELPERS = """
<script>
async function report(name, data) {
  await fetch("/report/" + name, {method: "POST", body: JSON.stringify(data)});
}
async function until(condition, what) {
  const deadline = performance.now() + 15000;
  while (!condition()) {
    if (performance.now() > deadline) throw new Error("timed out waiting for " + what);
    await new Promise(resolve => setTimeout(resolve, 10));
  }
}
async function run(name, body) {
  let data;
  try { data = await body(); } catch (error) { data = {error: String(error)}; }
  await report(name, data);
  location.href = "/";
}
</script>
"""


def bench_page(script):
    return ("<!doctype html><html><head><meta charset='utf-8'><title>bench</title>%s</head>"
            "<body><script>%s</script></body></html>" % (HELPERS, script))


# The hub: asks the server where to go next.
HUB = bench_page("""
(async () => {
  for (;;) {
    const response = await fetch("/next");
    if (response.status === 200) { location.href = await response.text(); return; }
    await new Promise(resolve => setTimeout(resolve, 50));
  }
})();
""")

# Sequential round trips of the bridge's most trivial command, of a facility
# command answered on the main thread (no hop to a worker), and of the
# engine's bare echo, in alternating blocks so that all see the same load.
ROUND_TRIPS = bench_page("""
run("round_trips", async () => {
  const ipc = window.__VELORIANT_IPC__;
  await until(() => window.webkit && window.webkit.messageHandlers.veloriant_bench, "the echo handler");
  const echo = window.webkit.messageHandlers.veloriant_bench;
  const bridge = () => ipc.invoke("propresenter_stage_disconnect", {});
  const facility = () => ipc.invoke("plugin:app|version", {});
  const bare = () => echo.postMessage("ping");
  async function time(call, count, into) {
    for (let i = 0; i < count; ++i) {
      const start = performance.now();
      await call();
      into.push(performance.now() - start);
    }
  }
  await time(bridge, 300, []);
  await time(facility, 300, []);
  await time(bare, 300, []);
  const ours = [], main = [], reference = [];
  for (let block = 0; block < 10; ++block) {
    await time(bridge, 200, ours);
    await time(facility, 200, main);
    await time(bare, 200, reference);
  }
  return {ours: ours, main: main, reference: reference, isolated: self.crossOriginIsolated};
});
""")

# A 10 MB image from the page to a file, through the page-side bridge; and,
# as the reference, the engine alone bringing the same image into native
# memory as the one string that crosses quickly: its base64.
SAVE = bench_page("""
run("save", async () => {
  const ipc = window.__VELORIANT_IPC__;
  await until(() => window.webkit && window.webkit.messageHandlers.veloriant_bench_sink, "the sink");
  const sink = window.webkit.messageHandlers.veloriant_bench_sink;
  const params = new URLSearchParams(location.search);
  const runs = Number(params.get("runs")), size = Number(params.get("size"));
  const image = new Uint8Array(size);
  for (let at = 0; at < size; at += 65536) crypto.getRandomValues(image.subarray(at, at + 65536));
  image.set([137, 80, 78, 71, 13, 10, 26, 10]);
  const times = [], answers = [], references = [];
  for (let i = 0; i < runs; ++i) {
    let start = performance.now();
    const received = await sink.postMessage(image.toBase64());
    if (received !== Math.ceil(size / 3) * 4) throw new Error("the sink got " + received + " bytes");
    references.push(performance.now() - start);
    start = performance.now();
    try {
      answers.push(await ipc.invoke("save_png_with_dialog", {defaultName: "bench-" + i + ".png", bytes: image}));
    } catch (error) {
      answers.push(String(error));
    }
    times.push(performance.now() - start);
  }
  // The only form the bridge took before it knew typed arrays: a JSON array.
  const start = performance.now();
  let array_answer;
  try {
    array_answer = await ipc.invoke("save_png_with_dialog", {defaultName: "bench-array.png", bytes: Array.from(image)});
  } catch (error) {
    array_answer = String(error);
  }
  return {times: times, answers: answers, references: references,
          array_time: performance.now() - start, array_answer: array_answer};
});
""")

# Slide events while the simulator pushes stamped messages; the clock is
# compared with the server's first. The page also reads the same messages on
# a WebSocket of its own: the engine's own way in, as the reference.
STAGE = bench_page("""
run("stage", async () => {
  const ipc = window.__VELORIANT_IPC__;
  const params = new URLSearchParams(location.search);
  const clock = [];
  for (let i = 0; i < 30; ++i) {
    const before = performance.now();
    const server = Number(await (await fetch("/clock")).text());
    clock.push([before, server, performance.now()]);
  }
  const direct = [];
  const socket = new WebSocket("ws://" + params.get("host") + "/stagedisplay");
  socket.onmessage = message => {
    const data = JSON.parse(message.data);
    const next = data.acn === "fv" && data.ary.find(field => field.acn === "ns");
    if (next) direct.push(performance.now(), next.txt);
  };
  await new Promise((resolve, reject) => { socket.onopen = resolve; socket.onerror = reject; });
  socket.send(JSON.stringify({acn: "ath", ptl: 610, pwd: "propresenter"}));
  const arrivals = [];
  const unlisten = await ipc.listen("propresenter:slide", event => {
    arrivals.push(performance.now(), event.payload.next);
  });
  await ipc.invoke("propresenter_stage_connect", {host: params.get("host"), password: "propresenter"});
  const count = Number(params.get("count"));
  await until(() => arrivals.length >= 2 * count, count + " slide events");
  await ipc.invoke("propresenter_stage_disconnect", {});
  socket.close();
  await unlisten();
  return {origin: performance.timeOrigin, clock: clock, arrivals: arrivals, direct: direct};
});
""")

LOADED = ("<!doctype html><html><head><meta charset='utf-8'><title>Loaded</title>"
          "<style>body{font:16px sans-serif;margin:2em}canvas{border:1px solid #ccc}</style>"
          "</head><body><h1>A page</h1>"
          "<p>Some text, a list and a drawing, as a small web app shows them.</p>"
          "<ul><li>one</li><li>two</li><li>three</li></ul><canvas width=256 height=256></canvas>"
          "<script>const c = document.querySelector('canvas').getContext('2d');"
          "for (let i = 0; i < 32; ++i) for (let j = 0; j < 32; ++j)"
          " if ((i * 7 + j * 13) % 3 == 0) c.fillRect(i * 8, j * 8, 8, 8);"
          "addEventListener('load', () => fetch('/report/loaded', {method: 'POST', body: '{}'}));"
          "</script></body></html>")


class BenchServer(PageServer):
    """The harness's page server, cross-origin isolated, with a clock."""

    def __init__(self, hub, isolated=True):
        self.isolated = isolated
        super().__init__(ports=(3000,))
        self.pages["/"] = hub
        for http_server in self.servers:
            # A page that moves on drops its connection; that is no error here.
            http_server.handle_error = lambda request, address: None

    def _handler(self):
        server = self
        base = super()._handler()

        class Handler(base):
            # Headers and body go out in two writes; with Nagle's algorithm the
            # second waits for a delayed ACK (40 ms), which would swamp the clock.
            disable_nagle_algorithm = True

            def end_headers(self):
                if server.isolated:
                    self.send_header("Cross-Origin-Opener-Policy", "same-origin")
                    self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
                super().end_headers()

            def do_GET(self):
                if self.path == "/clock":
                    return self._send(200, str(time.time_ns()).encode(), "text/plain")
                return base.do_GET(self)

        return Handler

    def reported(self, name):
        """Whether a report `name` has come and waits to be taken."""
        return not self._reports(name).empty()

    def measure(self, name, path, html, timeout=120):
        self.pages[path.split("?")[0]] = html
        self.visit("http://localhost:3000" + path)
        data = self.report(name, timeout)
        if "error" in data:
            raise RuntimeError("%s: %s" % (name, data["error"]))
        return data


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def start_simulator(simulator, *options):
    """stage-sim on a free port with `options`: the process and its host:port."""
    process = subprocess.Popen([simulator, "--port", "0", *options], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    line = process.stdout.readline().strip()
    if not line.startswith("listening 127.0.0.1:"):
        process.kill()
        raise RuntimeError("the stage simulator did not start: %r" % line)
    return process, line.split(" ", 1)[1]


def start_app(app, artifacts, name, env=None):
    desktop = Desktop(app, artifacts, name)
    desktop.env.update(env or {})
    try:
        desktop.launch()
    except BaseException:
        desktop.close()
        raise
    return desktop


def round_trips(app, artifacts, runs):
    """P1: per run, p50 and p99 in microseconds of the bridge and of the bare
    echo, and p50 of a facility command answered on the main thread."""
    server = BenchServer(HUB)
    desktop = start_app(app, artifacts, "round_trips")
    try:
        results = []
        for _ in range(runs):
            data = server.measure("round_trips", "/round_trips", ROUND_TRIPS)
            if not data["isolated"]:
                raise RuntimeError("the page is not cross-origin isolated: timings would be 1 ms coarse")
            results.append({
                "ours_p50": percentile(data["ours"], 0.5) * 1000,
                "ours_p99": percentile(data["ours"], 0.99) * 1000,
                "main_p50": percentile(data["main"], 0.5) * 1000,
                "reference_p50": percentile(data["reference"], 0.5) * 1000,
                "reference_p99": percentile(data["reference"], 0.99) * 1000,
            })
        return results
    finally:
        desktop.close()
        server.close()


def save(app, artifacts, runs):
    """P2: seconds per 10 MB save from the page and for the engine's reference,
    and the save once with the image as a JSON array."""
    server = BenchServer(HUB)
    folder = tempfile.mkdtemp(prefix="veloriant-bench-save-")
    desktop = start_app(app, artifacts, "save", {"VELORIANT_BENCH_SAVE_DIR": folder})
    try:
        data = server.measure("save", "/save?runs=%d&size=%d" % (runs, PNG_SIZE), SAVE, timeout=300)
        files_ok = all(
            os.path.getsize(os.path.join(folder, "bench-%d.png" % i)) == PNG_SIZE
            for i in range(runs) if data["answers"][i] is True)
        return {
            "times": [t / 1000 for t in data["times"]],
            "references": [t / 1000 for t in data["references"]],
            "saved": sum(1 for answer in data["answers"] if answer is True) if files_ok else 0,
            "errors": sorted({answer for answer in data["answers"] if answer is not True}),
            "array_time": data["array_time"] / 1000,
            "array_answer": data["array_answer"],
        }
    finally:
        desktop.close()
        server.close()
        shutil.rmtree(folder, ignore_errors=True)


def stage(app, simulator, artifacts, runs, count=3000, warmup=500):
    """P5: per run, slide-event delays in ms, lost and out-of-order messages."""
    server = BenchServer(HUB)
    desktop = None
    sim = None
    try:
        sim, host = start_simulator(simulator, "--rate", "1000", "--stamp", "--interval-ms", "0")
        desktop = start_app(app, artifacts, "stage")
        results = []
        for _ in range(runs):
            data = server.measure("stage", "/stage?host=%s&count=%d" % (host, count + warmup), STAGE)
            results.append(stage_figures(data, warmup))
        return results
    finally:
        if desktop:
            desktop.close()
        server.close()
        if sim:
            sim.terminate()
            sim.wait(timeout=WAIT)


def stage_figures(data, warmup):
    # Page time to wall-clock time: the offset of the quickest clock exchange.
    before, server_ns, after = min(data["clock"], key=lambda sample: sample[2] - sample[0])
    offset = server_ns / 1e6 - (data["origin"] + (before + after) / 2)

    def stamped(arrivals):
        """(message number, delay in ms) of each stamped message, in arrival order."""
        found = []
        for at, text in zip(arrivals[0::2], arrivals[1::2]):
            parts = text.split(" ")
            if len(parts) == 2 and parts[0].isdigit():
                found.append((int(parts[0]), data["origin"] + at + offset - int(parts[1]) / 1000))
        return found

    ours = stamped(data["arrivals"])
    numbers = [number for number, _ in ours]
    lost = (numbers[-1] - numbers[0] + 1) - len(set(numbers)) if numbers else 0
    out_of_order = sum(1 for a, b in zip(numbers, numbers[1:]) if b <= a)
    # Both ways over the same messages: those the app's link passed on.
    first, last = (numbers[warmup], numbers[-1]) if len(numbers) > warmup else (0, -1)
    delays = [delay for number, delay in ours if first <= number <= last]
    direct = [delay for number, delay in stamped(data["direct"]) if first <= number <= last]
    return {
        "p50": percentile(delays, 0.5), "p99": percentile(delays, 0.99), "max": max(delays),
        "direct_p50": percentile(direct, 0.5), "direct_p99": percentile(direct, 0.99),
        "direct_max": max(direct), "min": min(delays), "messages": len(ours), "lost": lost,
        "out_of_order": out_of_order, "clock_uncertainty": (after - before) / 2,
    }


def session_pss_kb(leader):
    """PSS summed over every process in the session that `leader` started."""
    total = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            if int(fields[3]) != leader:  # the session id
                continue
            with open("/proc/%s/smaps_rollup" % entry) as rollup:
                for line in rollup:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
        except (OSError, IndexError, ValueError):
            continue
    return total


def launch(command, artifacts, name):
    """Seconds from start to the page's load event, and PSS in MB once settled."""
    server = BenchServer(LOADED, isolated=False)
    desktop = Desktop(command[0], artifacts, name)
    try:
        log = open(desktop.log, "ab")
        start = time.monotonic()
        desktop.process = subprocess.Popen(command, env=desktop.env, stdout=log,
                                           stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        server.report("loaded", WAIT)
        loaded = time.monotonic() - start
        time.sleep(SETTLE)
        return loaded, session_pss_kb(desktop.process.pid) / 1024
    finally:
        desktop.close()
        server.close()


def launches(app, artifacts, runs):
    """P3: per run, the app and MiniBrowser launched in turn on the same page."""
    results = []
    for run in range(runs):
        ours = launch([app], artifacts, "launch_app")
        reference = launch([MINIBROWSER, "http://localhost:3000/"], artifacts, "launch_minibrowser")
        results.append({"ours_s": ours[0], "ours_mb": ours[1],
                        "reference_s": reference[0], "reference_mb": reference[1]})
    return results


if __name__ == "__main__":
    # Quick look at one figure: window.py <figure> <app> [simulator]
    figure, app = sys.argv[1], os.path.abspath(sys.argv[2])
    artifacts = os.path.abspath("artifacts/bench")
    if figure == "round_trips":
        print(json.dumps(round_trips(app, artifacts, 3), indent=1))
    elif figure == "save":
        print(json.dumps(save(app, artifacts, 3), indent=1))
    elif figure == "stage":
        print(json.dumps(stage(app, os.path.abspath(sys.argv[3]), artifacts, 2), indent=1))
    elif figure == "launches":
        print(json.dumps(launches(app, artifacts, 2), indent=1))
