#!/usr/bin/python3
"""The program against the floor of its own stack, each pair measured in the same run (`make bench`).

    run.py <build folder> [--rounds N] [--download-mib N] [--bridge-rounds N] [--only start,bridge,transfer]

Needs a display (make bench runs it under Xvfb). Every figure is the median of N rounds; a ratio is the median
of the rounds' own ratios (program / floor), so a machine whose speed drifts still compares like with like.
Writes the figures to <build folder>/bench/results.json as well.
"""

import argparse
import json
import math
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SETTLE_SECONDS = 3  # after the first paint, before the idle memory is read
WAIT_SECONDS = 90


# ---- processes ---------------------------------------------------------------------------------------------


def children_of():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    return children


def process_tree(root):
    children = children_of()
    tree, pending = [], [root]
    while pending:
        pid = pending.pop()
        tree.append(pid)
        pending.extend(children.get(pid, []))
    return tree


def tree_memory_kib(root):
    """PSS and RSS summed over the process and every descendant (the web view's own processes)."""
    pss = rss = 0
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    name, value = line.split(":", 1)[0], line.split(":", 1)[1].split()
                    if name == "Pss":
                        pss += int(value[0])
                    elif name == "Rss":
                        rss += int(value[0])
        except (OSError, IndexError, ValueError):
            continue
    return pss, rss


def end_tree(process):
    """Ends a started program and whatever it started (its own process group)."""
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def fresh_env(work, extra):
    for folder in ("home", "data", "config", "cache"):
        (work / folder).mkdir(parents=True)
    (work / "runtime").mkdir(mode=0o700)
    env = dict(os.environ)
    env.update({
        "HOME": str(work / "home"),
        "XDG_DATA_HOME": str(work / "data"),
        "XDG_CONFIG_HOME": str(work / "config"),
        "XDG_CACHE_HOME": str(work / "cache"),
        "XDG_RUNTIME_DIR": str(work / "runtime"),
        "NO_AT_BRIDGE": "1",
        "NO_PROXY": "127.0.0.1,localhost",
        "no_proxy": "127.0.0.1,localhost",
    })
    env.update(extra)
    return env


def run_window(command, work, extra_env, read_memory):
    """Starts a window program in a fresh home, waits for its report, reads the tree's memory once it idles."""
    shutil.rmtree(work, ignore_errors=True)
    env = fresh_env(work, extra_env)
    report = work / "report.json"
    log = open(work / "output.log", "w")
    started_ms = time.time() * 1000
    process = subprocess.Popen(command, env=env, stdout=log, stderr=log, start_new_session=True)
    try:
        deadline = time.monotonic() + WAIT_SECONDS
        while not report.exists():
            if process.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{command[0]} gave no report; see {work / 'output.log'}")
            time.sleep(0.01)
        result = json.loads(report.read_text())
        memory = None
        if read_memory:
            time.sleep(SETTLE_SECONDS)
            memory = tree_memory_kib(process.pid)
        return started_ms, result, memory
    finally:
        end_tree(process)
        log.close()


# ---- figures -----------------------------------------------------------------------------------------------


class Table:
    def __init__(self):
        self.rows = []

    def pair(self, name, unit, program, floor, floor_name):
        program_median, floor_median = statistics.median(program), statistics.median(floor)
        ratios = [p / f for p, f in zip(program, floor) if f]
        self.rows.append({
            "figure": name, "unit": unit, "program": program_median, "floor": floor_median,
            "floorName": floor_name, "ratio": statistics.median(ratios) if ratios else None,
            "programRounds": program, "floorRounds": floor,
        })

    def print(self):
        print(f"\n{'figure':44} {'program':>10} {'floor':>10} {'ratio':>7}  floor")
        for row in self.rows:
            floor = "" if row["floor"] is None else f"{row['floor']:10.1f}"
            ratio = "" if row["ratio"] is None else f"{row['ratio']:6.2f}x"
            print(f"{row['figure'] + ' (' + row['unit'] + ')':44} {row['program']:10.1f} {floor:>10} {ratio:>7}"
                  f"  {row['floorName']}")


def percentile(values, fraction):
    """The nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def round_trip_figures(report, rounds):
    """Rate from the page's own total; p50 and p99 from the host's arrival times, finer than the page's clock."""
    script = report["script"]
    times = report["messageTimesNs"][-rounds:]
    gaps_us = [(b - a) / 1000 for a, b in zip(times, times[1:])]
    if len(gaps_us) < rounds // 2:
        raise RuntimeError(f"only {len(times)} page messages were timed on the host's side")
    return script["rounds"] / script["totalMs"] * 1000, percentile(gaps_us, 0.5), percentile(gaps_us, 0.99)


def bench_start(table, build, work, rounds):
    program, bare = build / "src" / "quillbird-desktop", build / "bench" / "bare_window"
    mark = HERE / "paint_mark.js"
    starts, memories = {"program": [], "bare": []}, {"program": [], "bare": []}
    for index in range(rounds + 1):  # the first pair warms the caches and is not counted
        for who in ("program", "bare"):
            folder = work / f"start-{who}"
            if who == "program":
                started, report, memory = run_window([str(program)], folder, {
                    "QUILLBIRD_SMOKE_REPORT": str(folder / "report.json"),
                    "QUILLBIRD_SMOKE_SCRIPT": str(HERE / "start_probe.js"),
                    "QUILLBIRD_PAGE_START_SCRIPT": str(mark),
                }, True)
            else:
                started, report, memory = run_window(
                    [str(bare), "paint", str(folder / "report.json"), str(mark)], folder, {}, True)
            paint = report["script"]["paint"]
            if paint is None:
                raise RuntimeError(f"{who}: the sign-in screen was never painted")
            if index > 0:
                starts[who].append(paint - started)
                memories[who].append(memory)
        print(f"start round {index}: program {starts['program'][-1:] } ms, bare {starts['bare'][-1:]} ms",
              file=sys.stderr)
    table.pair("start to first paint of the sign-in screen", "ms", starts["program"], starts["bare"], "bare window")
    for index, name in ((0, "PSS"), (1, "RSS")):
        table.pair(f"idle memory of the process tree, {name}", "MiB",
                   [m[index] / 1024 for m in memories["program"]], [m[index] / 1024 for m in memories["bare"]],
                   "bare window")


def bench_bridge(table, build, work, rounds, trips):
    program, bare = build / "src" / "quillbird-desktop", build / "bench" / "bare_window"
    warm_up = max(trips // 10, 50)
    script = work / "bridge_rounds.js"
    work.mkdir(parents=True, exist_ok=True)
    script.write_text((HERE / "bridge_rounds.js").read_text()
                      .replace("ROUNDS;", f"{trips};").replace("WARM_UP;", f"{warm_up};"))
    figures = {"program": [], "bare": []}
    for index in range(rounds):
        folder = work / "bridge-program"
        _, report, _ = run_window([str(program)], folder, {
            "QUILLBIRD_SMOKE_REPORT": str(folder / "report.json"), "QUILLBIRD_SMOKE_SCRIPT": str(script)}, False)
        figures["program"].append(round_trip_figures(report, trips))
        folder = work / "bridge-bare"
        _, report, _ = run_window([str(bare), "echo", str(folder / "report.json"), str(trips), str(warm_up)],
                                  folder, {}, False)
        figures["bare"].append(round_trip_figures(report, trips))
        print(f"bridge round {index}: program {figures['program'][-1]}, bare {figures['bare'][-1]}", file=sys.stderr)
    for index, name, unit in ((0, "bridge round trips per second", "1/s"), (1, "bridge round trip p50", "us"),
                              (2, "bridge round trip p99", "us")):
        table.pair(name, unit, [f[index] for f in figures["program"]], [f[index] for f in figures["bare"]],
                   "bare echo")


# ---- transfers ---------------------------------------------------------------------------------------------


def run_measured(command):
    """Runs a command to its end; its standard output and its peak resident memory in KiB."""
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    output = process.stdout.read()
    errors = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        raise RuntimeError(f"{command[0]} failed ({process.returncode}): {output.decode()} {errors.decode()}")
    return output.decode(), usage.ru_maxrss


def curl(url, out, upload=None):
    command = ["curl", "-s", "-S", "--noproxy", "*", "-o", out, "-w", "%{time_total}"]
    if upload:
        command += ["-F", f"files=@{upload};type=application/pdf"]
    text, peak = run_measured(command + [url])
    return float(text), peak


def transfer(driver, kind, url, target):
    text, _ = run_measured([str(driver), kind, url, str(target)])
    result = json.loads(text.strip().splitlines()[-1])
    return result["seconds"], result["growthKiB"]


def write_body(path, mib):
    block = os.urandom(1 << 20)
    with open(path, "wb") as body:
        body.write(b"%PDF-1.7\n" + block[9:])
        for _ in range(mib - 1):
            body.write(block)


def bench_transfers(table, build, work, rounds, mib):
    driver = build / "bench" / "transfer_bench"
    # On a memory file system when there is one: the disk's own speed is not what is compared.
    scratch = Path(tempfile.mkdtemp(prefix="quillbird-bench-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None))
    server = None
    try:
        body = scratch / "body.pdf"
        write_body(body, mib)
        port_file = scratch / "port"
        server = subprocess.Popen([sys.executable, str(HERE / "body_server.py"), str(body), str(port_file)],
                                  start_new_session=True)
        while not port_file.exists():
            if server.poll() is not None:
                raise RuntimeError("the loopback server did not start")
            time.sleep(0.05)
        base = f"http://127.0.0.1:{port_file.read_text()}"
        downloads = scratch / "downloads"
        downloads.mkdir()

        _, curl_floor = curl(f"{base}/v1/sessions/bench?bytes=1", "/dev/null")
        speeds = {k: [] for k in ("curl", "filled", "drive", "curl-up", "upload")}
        growth = {k: [] for k in ("curl", "filled", "drive", "curl-up", "upload")}
        for index in range(rounds + 1):  # the first round warms up and is not counted
            seconds = {}
            took, peak = curl(f"{base}/v1/sessions/bench", str(downloads / "curl.pdf"))
            seconds["curl"], kib = took, peak - curl_floor
            growth_round = {"curl": kib}
            seconds["filled"], growth_round["filled"] = transfer(driver, "filled", base, downloads)
            seconds["drive"], growth_round["drive"] = transfer(driver, "drive", base, downloads)
            took, peak = curl(f"{base}/v1/sessions", "/dev/null", upload=str(body))
            seconds["curl-up"], growth_round["curl-up"] = took, peak - curl_floor
            seconds["upload"], growth_round["upload"] = transfer(driver, "upload", base, body)
            for leftover in downloads.iterdir():
                leftover.unlink()
            if index > 0:
                for key in speeds:
                    speeds[key].append(mib / seconds[key])
                    growth[key].append(growth_round[key] / 1024)
            print(f"transfer round {index}: " + ", ".join(f"{k} {mib / v:.0f} MiB/s" for k, v in seconds.items()),
                  file=sys.stderr)
    finally:
        if server is not None:
            end_tree(server)
        shutil.rmtree(scratch, ignore_errors=True)

    size = f"{mib} MiB"
    table.pair(f"filled PDF download, {size}", "MiB/s", speeds["filled"], speeds["curl"], "curl")
    table.pair(f"Drive download, {size}", "MiB/s", speeds["drive"], speeds["curl"], "curl")
    table.pair(f"memory growth, filled PDF download", "MiB", growth["filled"], growth["curl"], "curl")
    table.pair(f"memory growth, Drive download", "MiB", growth["drive"], growth["curl"], "curl")
    table.pair(f"fill session upload, {size} source file", "MiB/s", speeds["upload"], speeds["curl-up"], "curl -F")
    table.pair(f"memory growth, session upload", "MiB", growth["upload"], growth["curl-up"], "curl -F")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build", type=Path)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--download-mib", type=int, default=1024)
    parser.add_argument("--bridge-rounds", type=int, default=2000)
    parser.add_argument("--only", default="start,bridge,transfer")
    args = parser.parse_args()
    build = args.build.resolve()
    parts = args.only.split(",")
    work = build / "bench" / "runs"
    table = Table()
    if "start" in parts:
        bench_start(table, build, work, args.rounds)
    if "bridge" in parts:
        bench_bridge(table, build, work, args.rounds, args.bridge_rounds)
    if "transfer" in parts:
        bench_transfers(table, build, work, args.rounds, args.download_mib)
    table.print()
    results = build / "bench" / "results.json"
    results.write_text(json.dumps({"rounds": args.rounds, "cpus": os.cpu_count(), "rows": table.rows}, indent=1))
    print(f"\n{args.rounds} rounds, medians; written to {results}")


if __name__ == "__main__":
    main()
