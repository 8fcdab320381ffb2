"""CPU time and context switches of every process in a session, and of each
of their threads, over a window of time, read from /proc.

CPU time is read to the nanosecond: a process's from its kernel CPU clock,
which counts its ended threads too, a thread's from its schedstat; the clock
ticks of /proc/PID/stat are too coarse for an idle page, which spends about
13 of them a minute. Context switches are counted per thread only, so the
window is sampled every second and a thread that ends in it keeps what it
had at its last sample. A process or thread first seen during the window
counts from zero.
"""

import os
import time


# Process roles by their command name, as /proc cuts it to 15 characters.
ROLES = (("WebKitWebProces", "web"), ("WebKitNetworkPr", "network"), ("WebKitGPUProces", "gpu"))


def _stat_fields(path):
    """The fields of a stat file after the command name, which may hold spaces."""
    with open(path) as stat:
        return stat.read().rsplit(")", 1)[1].split()


def _read(path):
    with open(path) as file:
        return file.read().strip()


def _switches(path):
    counts = {}
    with open(path) as status:
        for line in status:
            key, _, value = line.partition(":")
            if key in ("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"):
                counts[key.split("_")[0]] = int(value)
    return counts["voluntary"], counts["nonvoluntary"]


def _process_cpu_seconds(pid):
    return time.clock_gettime(((~pid) << 3) | 2)  # the kernel's scheduler clock of process `pid`


def _thread_cpu_seconds(task):
    return int(_read(task + "/schedstat").split()[0]) / 1e9  # nanoseconds on a processor


def sample(leader):
    """{pid: {"name", "cpu", "threads": {tid: {"name", "cpu", "voluntary",
    "nonvoluntary"}}}} for every process whose session `leader` leads."""
    processes = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        base = "/proc/" + entry
        try:
            fields = _stat_fields(base + "/stat")
            if int(fields[3]) != leader:  # the session id
                continue
            threads = {}
            for tid in os.listdir(base + "/task"):
                task = "%s/task/%s" % (base, tid)
                try:
                    voluntary, nonvoluntary = _switches(task + "/status")
                    threads[int(tid)] = {"name": _read(task + "/comm"),
                                         "cpu": _thread_cpu_seconds(task),
                                         "voluntary": voluntary, "nonvoluntary": nonvoluntary}
                except (OSError, KeyError, ValueError, IndexError):
                    continue  # the thread ended meanwhile
            processes[int(entry)] = {"name": _read(base + "/comm"),
                                     "cpu": _process_cpu_seconds(int(entry)),
                                     "threads": threads}
        except (OSError, ValueError, IndexError):
            continue  # the process ended meanwhile
    return processes


def _merge(last, newer):
    """Keeps the latest sample of every process and thread ever seen."""
    for pid, process in newer.items():
        kept = last.setdefault(pid, {"threads": {}})
        kept["name"], kept["cpu"] = process["name"], process["cpu"]
        kept["threads"].update(process["threads"])


def role(pid, name, leader):
    if pid == leader:
        return "ui"
    return next((role for prefix, role in ROLES if name.startswith(prefix)), "other")


def measure(leader, seconds, every=1.0):
    """What the session's processes spent during the next `seconds`: per
    process its role ("ui", "web", "network", "gpu" or "other"), CPU seconds
    and switches, with the same for each of its threads."""
    first = sample(leader)
    last = {}
    _merge(last, first)
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        time.sleep(min(every, max(0.0, seconds - (time.monotonic() - start))))
        _merge(last, sample(leader))
    elapsed = time.monotonic() - start

    def spent(now, before, key):
        return now[key] - (before[key] if before else 0)

    processes = []
    for pid, process in sorted(last.items()):
        before = first.get(pid)
        threads = []
        for tid, thread in sorted(process["threads"].items()):
            was = before["threads"].get(tid) if before else None
            threads.append({"tid": tid, "name": thread["name"], "main": tid == pid,
                            "cpu": spent(thread, was, "cpu"),
                            "voluntary": spent(thread, was, "voluntary"),
                            "nonvoluntary": spent(thread, was, "nonvoluntary")})
        processes.append({
            "pid": pid, "name": process["name"], "role": role(pid, process["name"], leader),
            "cpu": spent(process, before, "cpu"),
            "switches": sum(t["voluntary"] + t["nonvoluntary"] for t in threads),
            "threads": threads})
    return {"seconds": elapsed, "processes": processes}


def per_minute(usage, roles=None, key="cpu"):
    """CPU seconds (or, with key "switches", context switches) a minute over
    the processes of the given roles, or over all."""
    total = sum(p[key] for p in usage["processes"] if roles is None or p["role"] in roles)
    return total * 60 / usage["seconds"]


def thread_table(usage):
    """Per thread, busiest first: CPU seconds and switches a minute."""
    minutes = usage["seconds"] / 60
    lines = ["%-8s %-7s %-16s %9s %9s %9s" % ("process", "tid", "thread", "cpu-s/min", "vol/min",
                                              "invol/min")]
    threads = [(p, t) for p in usage["processes"] for t in p["threads"]]
    threads.sort(key=lambda pt: (pt[1]["voluntary"] + pt[1]["nonvoluntary"], pt[1]["cpu"]),
                 reverse=True)
    for process, thread in threads:
        if not thread["cpu"] and not thread["voluntary"] and not thread["nonvoluntary"]:
            continue
        name = thread["name"] + (" (main)" if thread["main"] else "")
        lines.append("%-8s %-7d %-16s %9.3f %9.1f %9.1f" % (
            process["role"], thread["tid"], name, thread["cpu"] / minutes,
            thread["voluntary"] / minutes, thread["nonvoluntary"] / minutes))
    return "\n".join(lines)
