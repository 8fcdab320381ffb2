"""The chaos run: the app, as shipped, keeps a page of live slides through an
hour of live-room faults without anyone touching it.

    chaos.py --app APP --simulator SIM [--minutes N] [--json FILE] [--artifacts DIR]

Runs itself in a network namespace of its own with loopback only, so that it
sends nothing elsewhere and never meets another run's ports. There it starts
a private X server, a page server on localhost:3000 showing page.html, the
stage simulator stamping its slides on 127.0.0.1:49186 and APP
(veloriant-desktop-chaos). One fault every period, in a fixed rotating order;
a table and JSON of how quickly each healed, what was lost, and the memory,
descriptors and threads of the app at the start and the end. Exits 1 when a
goal is missed. Runs of 5 minutes or less use short periods throughout (the
app's keep-alive included), so that one of each fault fits in three minutes.
The silent simulator (stopped, so it answers nothing, not even pings) is
ProPresenter's stage display as it may really be: a peer that never answers
pings. Its link must stay up through the silence.
"""

import argparse
import http.server
import json
import os
import signal
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import WAIT, Desktop, wait_until  # noqa: E402

SIMULATOR_PORT = 49186
RATE = 10  # stamped slides per second
RECOVERY_BOUND = 10.0  # seconds from a fault's end to the first slide shown
IN_FLIGHT = 1.0  # seconds before a fault whose slides it may take with it
KINDS = ("content process killed", "simulator restarted", "Close, TCP held",
         "simulator silent", "page server away", "password refused once")


class Periods:
    def __init__(self, short):
        self.fault_every = 25.0 if short else 120.0
        self.restart_gap = 5.0 if short else 20.0
        self.silence = 6.0 if short else 60.0
        self.page_server_away = 10.0 if short else 30.0
        self.ping_after, self.give_up_after = (1.5, 3.0) if short else (15.0, 30.0)
        self.sample_every = 10.0 if short else 60.0
        self.band_until = 40.0 if short else 600.0  # the first samples: the memory band


class Record:
    """What the page saw and what the simulator said, as it happens."""

    def __init__(self):
        self.lock = threading.Lock()
        self.seen = []  # {page, link, slide | status, at (s)}
        self.refusals = []  # times
        self.fixes = []  # times of the page's connect after a refusal
        self.command = None
        self.command_taken = threading.Event()

    def add_seen(self, page, items):
        with self.lock:
            for item in items:
                item["page"] = page
                item["at"] = item["at"] / 1000
                self.seen.append(item)

    def statuses_between(self, start, end):
        with self.lock:
            return [item for item in self.seen if "status" in item and start <= item["at"] <= end]

    def first_slide_after(self, moment):
        with self.lock:
            times = [item["at"] for item in self.seen if "slide" in item and item["at"] > moment]
        return min(times) if times else None


class PageServer:
    """localhost:3000, one request per connection, so that closing it makes
    the page unreachable at once."""

    def __init__(self, record, page_html, client_js):
        self.record = record
        self.page_html = page_html
        self.client_js = client_js
        self.server = None

    def start(self):
        record, page_html, client_js = self.record, self.page_html, self.client_js

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _send(self, status, body=b"", content_type="text/plain"):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path = self.path.split("?")[0]
                if path == "/":
                    return self._send(200, page_html, "text/html; charset=utf-8")
                if path == "/client/veloriant.js":
                    return self._send(200, client_js, "text/javascript")
                if path == "/command":
                    with record.lock:
                        command, record.command = record.command, None
                    if command:
                        record.command_taken.set()
                    return self._send(200, (command or "").encode())
                return self._send(404)

            def do_POST(self):
                data = json.loads(self.rfile.read(int(self.headers.get("Content-Length", "0"))))
                if self.path == "/seen":
                    record.add_seen(data["page"], data["items"])
                elif self.path == "/refused":
                    with record.lock:
                        record.refusals.append(data["at"] / 1000)
                elif self.path == "/fixed":
                    with record.lock:
                        record.fixes.append(data["at"] / 1000)
                self._send(204)

        http.server.ThreadingHTTPServer.allow_reuse_address = True
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 3000), Handler)
        self.server.daemon_threads = True
        self.server.handle_error = lambda request, address: None  # a page that went
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class Simulator:
    """One stage-sim process; the stamped numbers it sent while a client was
    authenticated, as ranges (after, through]."""

    def __init__(self, path):
        self.process = subprocess.Popen(
            [path, "--port", str(SIMULATOR_PORT), "--interval-ms", "0", "--rate", str(RATE),
             "--stamp", "--commands"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.process.stdout.readline().strip()
        if not line.startswith("listening "):
            self.process.kill()
            raise RuntimeError("the stage simulator did not start: %r" % line)
        self.started = time.time()
        self.stopped = None
        self.authed = 0
        self.ranges = []  # [after, through or None]
        self.done = threading.Condition()
        self.confirmed = []
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            words = line.split()
            with self.done:
                if line.startswith("client authed after "):
                    if self.authed == 0:
                        self.ranges.append([int(words[-1]), None])
                    self.authed += 1
                elif line.startswith("client gone after "):
                    self.authed -= 1
                    if self.authed == 0:
                        self.ranges[-1][1] = int(words[-1])
                elif line.startswith("done "):
                    self.confirmed.append(line[5:].strip())
                self.done.notify_all()

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        with self.done:
            if not self.done.wait_for(lambda: text in self.confirmed, timeout=WAIT):
                raise AssertionError("the simulator did not carry out " + text)
            self.confirmed.remove(text)

    def stop(self):
        self.process.terminate()
        self.process.wait(timeout=WAIT)
        self.stopped = time.time()


class Run:
    def __init__(self, options):
        self.options = options
        self.periods = Periods(options.minutes <= 5)
        self.record = Record()
        with open(os.path.join(HERE, "page.html"), "rb") as file:
            page_html = file.read()
        with open(os.path.join(ROOT, "clients", "js", "veloriant.js"), "rb") as file:
            client_js = file.read()
        self.server = PageServer(self.record, page_html, client_js)
        self.simulators = []
        self.faults = []  # {kind, start, end, bound, recovered}
        self.samples = []  # (seconds since the start, PSS kB)
        self.desktop = None
        self.quit_at = None

    @property
    def simulator(self):
        return self.simulators[-1]

    def start_simulator(self):
        self.simulators.append(Simulator(self.options.simulator))

    # The faults, each returning the moment it ended.
    def kill_content_process(self):
        def content_processes():
            return [pid for pid, name, _ in session_processes(self.desktop.process.pid)
                    if name == "WebKitWebProces"]

        for pid in wait_until(content_processes, "the content process"):
            os.kill(pid, signal.SIGKILL)
        return time.time()

    def restart_simulator(self):
        self.simulator.stop()
        time.sleep(self.periods.restart_gap)
        self.start_simulator()
        return self.simulator.started

    def close_and_hold(self):
        self.simulator.command("close-and-hold")
        return time.time()

    def silence(self):
        self.simulator.process.send_signal(signal.SIGSTOP)
        time.sleep(self.periods.silence)
        self.simulator.process.send_signal(signal.SIGCONT)
        return time.time()

    def page_server_away(self):
        self.record.command_taken.clear()
        with self.record.lock:
            self.record.command = "reload"
        if not self.record.command_taken.wait(WAIT):
            raise AssertionError("the page did not take the reload")
        self.server.stop()
        time.sleep(self.periods.page_server_away)
        self.server.start()
        return time.time()

    def refuse_password(self):
        refusals = len(self.record.refusals)
        self.simulator.command("refuse-next-login")
        wait_until(lambda: len(self.record.fixes) > refusals, "the page's connect after the refusal",
                   timeout=WAIT)
        return self.record.fixes[refusals]

    def fault(self, index):
        kind = KINDS[index % len(KINDS)]
        steps = (self.kill_content_process, self.restart_simulator, self.close_and_hold,
                 self.silence, self.page_server_away, self.refuse_password)
        bound = RECOVERY_BOUND
        start = time.time()
        end = steps[index % len(KINDS)]()
        try:
            recovered = wait_until(lambda: self.record.first_slide_after(end), "a slide after " + kind,
                                   timeout=bound + WAIT)
        except AssertionError:
            recovered = None
        self.faults.append({"kind": kind, "start": start, "end": end, "bound": bound,
                            "recovered": recovered})
        print("%s: %s" % (kind, "recovered in %.2f s" % (recovered - end) if recovered
                          else "NOT recovered"), file=sys.stderr, flush=True)

    def sample(self, began):
        processes = session_processes(self.desktop.process.pid)
        self.samples.append((time.time() - began, sum(pss for _, _, pss in processes)))

    def counts(self):
        """The app's descriptors and threads. The web engine opens a few files
        under /proc and /sys once, to watch the memory, the first time it
        needs to (after a content process ended): they are counted apart."""
        pid = self.desktop.process.pid
        folder = "/proc/%d/fd" % pid
        kinds = {}
        for fd in os.listdir(folder):
            try:
                kind = os.readlink(os.path.join(folder, fd)).split(":")[0]
            except OSError:
                continue
            kinds[kind] = kinds.get(kind, 0) + 1
        watched = sum(n for kind, n in kinds.items() if kind.startswith(("/proc/", "/sys/")))
        return {"fds": sum(kinds.values()) - watched, "engine_memory_files": watched,
                "threads": len(os.listdir("/proc/%d/task" % pid)), "fd_kinds": kinds,
                "pss_kb": session_processes(pid)}

    def settled_counts(self):
        """Descriptors and threads once the link has shown slides for a while."""
        time.sleep(3)
        wait_until(lambda: self.record.first_slide_after(time.time() - 1), "slides", timeout=WAIT)
        return self.counts()

    def go(self):
        self.server.start()
        self.start_simulator()
        self.desktop = Desktop(self.options.app, self.options.artifacts, "chaos", window_manager=True)
        if self.options.minutes <= 5:
            self.desktop.env["VELORIANT_CHAOS_KEEP_ALIVE_MS"] = "%d,%d" % (
                self.periods.ping_after * 1000, self.periods.give_up_after * 1000)
        try:
            self.desktop.launch()
            began = time.time()
            wait_until(lambda: self.record.first_slide_after(0), "the first slide", timeout=WAIT)
            start_counts = self.settled_counts()
            self.sample(began)
            total = self.options.minutes * 60
            slots = [self.periods.fault_every * k for k in
                     range(1, int(total // self.periods.fault_every))]
            next_sample = self.periods.sample_every
            for index, slot in enumerate(slots):
                while time.time() - began < slot:
                    if time.time() - began >= next_sample:
                        self.sample(began)
                        next_sample += self.periods.sample_every
                    time.sleep(0.2)
                self.fault(index)
            while time.time() - began < total:
                time.sleep(0.2)
            end_counts = self.settled_counts()
            self.sample(began)
            self.quit_at = time.time()
            self.desktop.keys("ctrl+q")
            exit_status = self.desktop.wait_exit()
        finally:
            self.desktop.close()
            for simulator in self.simulators:
                if simulator.process.poll() is None:
                    simulator.process.send_signal(signal.SIGCONT)
                    simulator.stop()
            self.server.stop()
        return self.figures(start_counts, end_counts, exit_status)

    def figures(self, start_counts, end_counts, exit_status):
        losses = lost_and_disordered(self.record.seen, self.simulators, self.faults, self.quit_at)
        rows = []
        for kind in KINDS:
            faults = [f for f in self.faults if f["kind"] == kind]
            if not faults:
                continue
            times = [f["recovered"] - f["end"] if f["recovered"] else float("inf") for f in faults]
            bound = faults[0]["bound"]
            rows.append(row(kind + ", recovery", "s", times, "<= %g s" % bound,
                            max(times) <= bound))
        silences = [f for f in self.faults if f["kind"] == "simulator silent"]
        kept = sum(1 for f in silences if not self.record.statuses_between(f["start"], f["end"]))
        if silences:
            rows.append(row("simulator silent, link kept through it", "", [kept, len(silences)],
                            "all", kept == len(silences)))
        rows.append(row("slides lost while the link was up", "", [losses["lost"]], "0",
                        losses["lost"] == 0))
        rows.append(row("slides shown out of order", "", [losses["out_of_order"]], "0",
                        losses["out_of_order"] == 0))
        refusals = sum(1 for f in self.faults if f["kind"] == "password refused once")
        actions = len(self.record.refusals)
        rows.append(row("operator actions", "", [actions], "%d (the password fixes)" % refusals,
                        actions == refusals))
        band = [kb for at, kb in self.samples if at <= self.periods.band_until] or [self.samples[0][1]]
        end_pss = self.samples[-1][1]
        rows.append(row("PSS, app + web engine, start band", "MB", [min(band) / 1024, max(band) / 1024],
                        "", None))
        # A short run has no settled band: its first samples come before any
        # fault has made the engine start its processes again.
        judged = self.periods.band_until >= 600
        rows.append(row("PSS at the end", "MB", [end_pss / 1024],
                        "<= band max + 10 %" if judged else "(hour run only)",
                        end_pss <= max(band) * 1.1 if judged else None))
        for what in ("fds", "threads"):
            rows.append(row("app %s, start -> end" % what, "", [start_counts[what], end_counts[what]],
                            "end <= start", end_counts[what] <= start_counts[what]))
        rows.append(row("exit status after Ctrl+Q", "", [exit_status], "0", exit_status == 0))
        return {"minutes": self.options.minutes, "fault_every_s": self.periods.fault_every,
                "faults": self.faults, "samples": self.samples, "lost": losses,
                "start": start_counts, "end": end_counts, "exit_status": exit_status,
                "figures": rows}


def session_processes(leader):
    """(pid, name, PSS in kB) of every process in the session that `leader`
    started: the app and its web-engine processes."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % pid) as stat:
                name, _, rest = stat.read().rpartition(")")
            if int(rest.split()[3]) != leader:
                continue
            with open("/proc/%s/smaps_rollup" % pid) as rollup:
                pss = sum(int(line.split()[1]) for line in rollup if line.startswith("Pss:"))
        except (OSError, IndexError, ValueError):
            continue
        found.append((int(pid), name.split("(", 1)[1], pss))
    return found


def lost_and_disordered(seen, simulators, faults, quit_at):
    """Lost: a stamped number that a simulator sent while a client was
    authenticated and the page never showed, unless it was sent between one
    second before a fault's start and that fault's recovery, or in the last
    second before the app was told to quit. A number never
    shown has its send time interpolated between the nearest shown numbers of
    the same simulator. Out of order: a number shown after a higher or equal
    one on the same link of the same page."""
    shown = {}  # simulator index -> {number: send time}
    out_of_order = 0
    highest = {}
    for item in seen:
        words = item.get("slide", "").split(" ")
        if len(words) != 2 or not all(w.isdigit() for w in words):
            continue
        number, sent = int(words[0]), int(words[1]) / 1e6
        which = next((i for i, s in reversed(list(enumerate(simulators))) if s.started <= sent + 0.5),
                     0)
        shown.setdefault(which, {})[number] = sent
        key = (item["page"], item["link"])
        if number <= highest.get(key, 0):
            out_of_order += 1
        highest[key] = max(highest.get(key, 0), number)

    windows = [(f["start"] - IN_FLIGHT, f["recovered"] or float("inf")) for f in faults]
    windows.append((quit_at - IN_FLIGHT, float("inf")))
    lost = []
    for which, simulator in enumerate(simulators):
        numbers = shown.get(which, {})
        ordered = sorted(numbers)
        for after, through in simulator.ranges:
            # The end of a range still open is what was in flight when the run ended.
            through = through if through is not None else (ordered[-1] if ordered else after)
            for number in range(after + 1, through + 1):
                if number in numbers:
                    continue
                sent = interpolated(number, ordered, numbers, simulator)
                if not any(start <= sent <= end for start, end in windows):
                    lost.append({"simulator": which, "number": number, "sent": sent})
    return {"lost": len(lost), "out_of_order": out_of_order, "lost_numbers": lost[:100]}


def interpolated(number, ordered, numbers, simulator):
    before = [n for n in ordered if n < number][-1:]
    after = [n for n in ordered if n > number][:1]
    low = (before[0], numbers[before[0]]) if before else (0, simulator.started)
    high = (after[0], numbers[after[0]]) if after else (number, simulator.stopped or time.time())
    if high[0] == low[0]:
        return low[1]
    return low[1] + (high[1] - low[1]) * (number - low[0]) / (high[0] - low[0])


def row(what, unit, values, goal, met):
    return {"what": what, "unit": unit, "values": values, "goal": goal, "met": met}


def cell(r):
    values = r["values"]
    if len(values) == 1 or r["unit"] != "s":
        return " / ".join("%.1f" % v if isinstance(v, float) else str(v) for v in values)
    return "%.2f median, %.2f worst (%d)" % (statistics.median(values), max(values), len(values))


def table(rows):
    lines = [("figure", "ours", "goal", "met")]
    for r in rows:
        met = "" if r["met"] is None else ("yes" if r["met"] else "NO")
        lines.append(("%s (%s)" % (r["what"], r["unit"]) if r["unit"] else r["what"], cell(r),
                      r["goal"], met))
    widths = [max(len(line[i]) for line in lines) for i in range(4)]
    text = []
    for index, line in enumerate(lines):
        text.append("  ".join(v.ljust(w) for v, w in zip(line, widths)).rstrip())
        if index == 0:
            text.append("  ".join("-" * w for w in widths))
    return "\n".join(text)


def in_private_network():
    """Runs this script again in a network namespace of its own with only
    loopback, up; returns its exit status. Already there, returns None."""
    if os.environ.get("VELORIANT_CHAOS_NAMESPACE") == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return None
    unshare = ["unshare", "--net"] + ([] if os.geteuid() == 0 else ["--map-root-user"])
    env = dict(os.environ, VELORIANT_CHAOS_NAMESPACE="1")
    return subprocess.run(unshare + ["--", sys.executable, *sys.argv], env=env).returncode


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--simulator", required=True)
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--json", default=None)
    parser.add_argument("--artifacts", default="artifacts/chaos")
    options = parser.parse_args()
    status = in_private_network()
    if status is not None:
        return status
    options.artifacts = os.path.abspath(options.artifacts)
    results = Run(options).go()
    print(table(results["figures"]))
    print("%g minutes, one fault every %g s; load average %.1f (2 cores)"
          % (options.minutes, results["fault_every_s"], os.getloadavg()[0]))
    if options.json:
        os.makedirs(os.path.dirname(os.path.abspath(options.json)), exist_ok=True)
        with open(options.json, "w") as file:
            json.dump(results, file, indent=1)
    return 0 if all(r["met"] is not False for r in results["figures"]) else 1


if __name__ == "__main__":
    sys.exit(main())
