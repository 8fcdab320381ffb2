"""Runs every benchmark against one build and prints one table.

    bench/run.py BUILD_DIR [--runs N] [--json FILE]

Every figure is the median of N runs, with the smallest and largest run
beside it; a ratio is the median of the per-run ratios. The window figures
need veloriant-desktop-bench, which shows http://localhost:3000/ and adds
the engine's bare echo handler and a save dialog that answers at once.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import energy  # noqa: E402
import window  # noqa: E402


def spread(values):
    return {"median": statistics.median(values), "min": min(values), "max": max(values)}


def row(figure, what, unit, ours, goal, met, reference=None, ratio=None, ratio_label="ratio"):
    return {"figure": figure, "what": what, "unit": unit, "ours": ours, "reference": reference,
            "ratio": ratio, "ratio_label": ratio_label, "goal": goal, "met": met}


def stripped_size(build):
    app = os.path.join(build, "src", "veloriant-desktop")
    with tempfile.TemporaryDirectory() as folder:
        stripped = os.path.join(folder, "app")
        subprocess.run(["strip", "-o", stripped, app], check=True)
        size = os.path.getsize(stripped) / 1e6
    return [row("P6", "stripped executable", "MB", spread([size]), "<= 1 MB", size <= 1.0)]


def bytes_decoding(build, runs):
    output = subprocess.run(
        [os.path.join(build, "bench", "bytes_bench"), "--benchmark_format=json",
         "--benchmark_repetitions=%d" % runs, "--benchmark_enable_random_interleaving=true"],
        check=True, capture_output=True, text=True).stdout
    rates = {}
    for result in json.loads(output)["benchmarks"]:
        if result.get("run_type") == "iteration":
            rates.setdefault(result["run_name"].split("/")[0], []).append(result["bytes_per_second"] / 1e6)
    command = spread(rates["save_arguments"])
    return [
        row("P2", "bytes decoding, save arguments", "MB/s", command, ">= 500 MB/s",
            command["median"] >= 500),
        row("P2", "  the byte-array loop alone", "MB/s", spread(rates["decode_byte_array"]), "", None),
        row("P2", "  a Uint8Array's base64, read", "MB/s",
            spread(rates["bridge_request_with_bytes"]), "", None),
    ]


def rest(build, runs):
    simulator, host = window.start_simulator(
        os.path.join(build, "tools", "stage-sim", "stage-sim"), "--interval-ms", "0")
    try:
        output = subprocess.run(
            [os.path.join(build, "bench", "rest_bench"), host, "v1/status/slide", "2000", str(runs),
             "1000"], check=True, capture_output=True, text=True, timeout=600).stdout
    finally:
        simulator.terminate()
        simulator.wait()
    data = json.loads(output)
    extra = [(r["relay_p50"] - r["bare_p50"]) / 1000 for r in data["runs"]]
    return [
        row("P4", "REST relay p50", "ms", spread([r["relay_p50"] / 1000 for r in data["runs"]]),
            "<= +0.3 ms", statistics.median(extra) <= 0.3,
            reference=spread([r["bare_p50"] / 1000 for r in data["runs"]]), ratio=spread(extra),
            ratio_label="+ms"),
        row("P4", "  REST relay p99", "ms", spread([r["relay_p99"] / 1000 for r in data["runs"]]),
            "", None, reference=spread([r["bare_p99"] / 1000 for r in data["runs"]])),
        row("P4", "1,000 concurrent relay calls", "answered", spread([data["answered"]]),
            "all answered", data["answered"] == data["concurrent"],
            reference=spread([data["concurrent"]])),
    ]


def ratios(results, ours, reference):
    return spread([r[ours] / r[reference] for r in results])


def round_trips(app, artifacts, runs):
    results = window.round_trips(app, artifacts, runs)
    p50 = ratios(results, "ours_p50", "reference_p50")
    return [
        row("P1", "round trip p50", "us", spread([r["ours_p50"] for r in results]), "<= 1.2 x",
            p50["median"] <= 1.2, reference=spread([r["reference_p50"] for r in results]),
            ratio=p50),
        row("P1", "round trip p99", "us", spread([r["ours_p99"] for r in results]), "", None,
            reference=spread([r["reference_p99"] for r in results]),
            ratio=ratios(results, "ours_p99", "reference_p99")),
        row("P1", "  main-thread command p50", "us", spread([r["main_p50"] for r in results]), "",
            None, reference=spread([r["reference_p50"] for r in results]),
            ratio=ratios(results, "main_p50", "reference_p50")),
    ]


def save(app, artifacts, runs):
    result = window.save(app, artifacts, runs)
    seconds = spread(result["times"])
    rows = [row("P2", "10 MB PNG saved, page to file", "s", seconds, "<= 0.6 s",
                seconds["median"] <= 0.6 and result["saved"] == runs,
                reference=spread(result["references"]),
                ratio=spread([t / r for t, r in zip(result["times"], result["references"])]))]
    if result["saved"] != runs:
        rows[0]["note"] = "saved %d of %d: %s" % (result["saved"], runs, "; ".join(result["errors"]))
    rows.append(row("P2", "  the same as a JSON array", "s", spread([result["array_time"]]), "",
                    None))
    if result["array_answer"] is not True:
        rows[-1]["note"] = str(result["array_answer"])
    return rows


def launches(app, artifacts, runs):
    results = window.launches(app, artifacts, runs)
    time = ratios(results, "ours_s", "reference_s")
    memory = ratios(results, "ours_mb", "reference_mb")
    return [
        row("P3", "launch to page loaded", "s", spread([r["ours_s"] for r in results]),
            "<= 1.0 x", time["median"] <= 1.0,
            reference=spread([r["reference_s"] for r in results]), ratio=time),
        row("P3", "PSS, app + web engine", "MB", spread([r["ours_mb"] for r in results]),
            "<= 1.0 x", memory["median"] <= 1.0,
            reference=spread([r["reference_mb"] for r in results]), ratio=memory),
    ]


def stage(app, build, artifacts, runs):
    simulator = os.path.join(build, "tools", "stage-sim", "stage-sim")
    results = window.stage(app, simulator, artifacts, runs)
    lost = sum(r["lost"] for r in results)
    disorder = sum(r["out_of_order"] for r in results)
    p99 = ratios(results, "p99", "direct_p99")
    p50 = ratios(results, "p50", "direct_p50")
    return [
        row("P5", "stage message to page p99", "ms", spread([r["p99"] for r in results]),
            "<= 1.0 x", p99["median"] <= 1.0 and lost == 0 and disorder == 0,
            reference=spread([r["direct_p99"] for r in results]), ratio=p99),
        row("P5", "stage message to page p50", "ms", spread([r["p50"] for r in results]),
            "<= 1.0 x", p50["median"] <= 1.0,
            reference=spread([r["direct_p50"] for r in results]), ratio=p50),
        row("P5", "  max", "ms", spread([r["max"] for r in results]), "", None,
            reference=spread([r["direct_max"] for r in results])),
        row("P5", "  lost / out of order", "msgs", spread([lost + disorder]), "0 / 0",
            lost == 0 and disorder == 0),
    ]


def energy_rows(app, build, artifacts, runs, window, idle_window):
    simulator = os.path.join(build, "tools", "stage-sim", "stage-sim")
    results = [{key: energy.figures(usage) for key, usage in run.items()}
               for run in energy.runs(app, simulator, artifacts, runs, window, idle_window)]

    def compared(what, unit, ours, reference, figure, goal):
        ratio = spread([r[ours][figure] / r[reference][figure] for r in results])
        return row("P7", what, unit, spread([r[ours][figure] for r in results]),
                   "" if goal is None else "<= %.1f x" % goal,
                   None if goal is None else ratio["median"] <= goal,
                   reference=spread([r[reference][figure] for r in results]), ratio=ratio)

    rows = []
    for link, name in (("stage", "Stage App link"), ("api", "API link")):
        rows += [
            compared("live, all processes CPU, " + name, "CPU-s/min", link, "reference", "all_cpu",
                     0.5),
            compared("live, UI and network CPU, " + name, "CPU-s/min", link, "reference",
                     "ui_network_cpu", 1.0),
            compared("  UI process CPU", "CPU-s/min", link, "reference", "ui_cpu", None),
            compared("  web process CPU", "CPU-s/min", link, "reference", "web_cpu", None),
            compared("live, context switches, " + name, "switches/min", link, "reference",
                     "switches", 0.3),
        ]
    rows.append(compared("idle, all processes CPU", "CPU-s/min", "idle", "idle_reference",
                         "all_cpu", 1.0))
    return rows


def number(value):
    if value >= 100:
        return "%.0f" % value
    if value >= 10:
        return "%.1f" % value
    return "%.2f" % value if value >= 1 else "%.3f" % value


def cell(values):
    if values is None:
        return ""
    if values["min"] == values["max"]:
        return number(values["median"])
    return "%s [%s-%s]" % (number(values["median"]), number(values["min"]), number(values["max"]))


def table(rows):
    header = ("fig", "figure", "ours", "reference", "ratio", "goal", "met")
    lines = [header]
    for r in rows:
        ratio = cell(r["ratio"])
        if ratio and r["ratio_label"] != "ratio":
            ratio += " " + r["ratio_label"]
        met = "" if r["met"] is None else ("yes" if r["met"] else "NO")
        lines.append((r["figure"], "%s (%s)" % (r["what"], r["unit"]), cell(r["ours"]),
                      cell(r["reference"]), ratio, r["goal"], met))
    widths = [max(len(line[i]) for line in lines) for i in range(len(header))]
    text = []
    for index, line in enumerate(lines):
        text.append("  ".join(value.ljust(width) for value, width in zip(line, widths)).rstrip())
        if index == 0:
            text.append("  ".join("-" * width for width in widths))
    notes = ["%s %s: %s" % (r["figure"], r["what"].strip(), r["note"]) for r in rows if r.get("note")]
    return "\n".join(text + notes)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--json", default=None)
    parser.add_argument("--only", default="P1,P2,P3,P4,P5,P6,P7")
    parser.add_argument("--window", type=float, default=energy.LIVE_WINDOW,
                        help="P7: seconds each live window lasts")
    parser.add_argument("--idle-window", type=float, default=energy.IDLE_WINDOW,
                        help="P7: seconds each idle window lasts")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    app = os.path.join(build, "bench", "veloriant-desktop-bench")
    artifacts = os.path.join(build, "bench", "artifacts")
    only = set(options.only.split(","))
    load_before = os.getloadavg()

    rows = []
    steps = [
        ("P1", lambda: round_trips(app, artifacts, options.runs)),
        ("P2", lambda: bytes_decoding(build, options.runs) + save(app, artifacts, options.runs)),
        ("P3", lambda: launches(app, artifacts, options.runs)),
        ("P4", lambda: rest(build, options.runs)),
        ("P5", lambda: stage(app, build, artifacts, options.runs)),
        ("P6", lambda: stripped_size(build)),
        ("P7", lambda: energy_rows(app, build, artifacts, options.runs, options.window,
                                   options.idle_window)),
    ]
    for figure, step in steps:
        if figure in only:
            print("running %s ..." % figure, file=sys.stderr, flush=True)
            rows += step()

    cores = len(os.sched_getaffinity(0))
    load = "load average %.1f before, %.1f after (%d cores)" % (load_before[0], os.getloadavg()[0],
                                                                cores)
    print(table(rows))
    print("median [min-max] of %d runs; %s" % (options.runs, load))
    if options.json:
        os.makedirs(os.path.dirname(os.path.abspath(options.json)), exist_ok=True)
        with open(options.json, "w") as file:
            json.dump({"runs": options.runs, "cores": cores, "load_before": load_before[0],
                       "load_after": os.getloadavg()[0], "figures": rows}, file, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
