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
# The floor draws the way the program's windows do: the program turns WebKit's accelerated compositing off for its
# own process, so the bare window runs without it too.
BARE_ENV = {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}
# Bridge rows: the app's version (a few bytes), then answers of 1 KiB and 1 MiB.
ANSWER_SIZES = (0, 1024, 1 << 20)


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

    def pair(self, name, unit, program, floor, floor_name, also=None):
        """A row against the floor; `also` = (name, rounds) is a weaker reference shown beside it for orientation."""
        row = {"figure": name, "unit": unit, "program": statistics.median(program), "floor": statistics.median(floor),
               "floorName": floor_name, "ratio": median_ratio(program, floor),
               "programRounds": program, "floorRounds": floor}
        if also is not None:
            row.update({"alsoName": also[0], "also": statistics.median(also[1]),
                        "alsoRatio": median_ratio(program, also[1]), "alsoRounds": also[1]})
        self.rows.append(row)

    def print(self):
        print(f"\n{'figure':52} {'program':>9} {'floor':>9} {'ratio':>7}  {'floor':12} {'also':>9} {'ratio':>7}  also")
        for row in self.rows:
            line = (f"{row['figure'] + ' (' + row['unit'] + ')':52} {row['program']:9.1f} {row['floor']:9.1f} "
                    f"{ratio_text(row['ratio']):>7}  {row['floorName']:12}")
            if "also" in row:
                line += f" {row['also']:9.1f} {ratio_text(row['alsoRatio']):>7}  {row['alsoName']}"
            print(line.rstrip())


def median_ratio(program, floor):
    """The median of the rounds' own ratios; none when a floor round is zero (memory growth)."""
    ratios = [p / f for p, f in zip(program, floor) if f]
    return statistics.median(ratios) if len(ratios) == len(program) else None


def ratio_text(ratio):
    return "" if ratio is None else f"{ratio:6.2f}x"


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
                    [str(bare), "paint", str(folder / "report.json"), str(mark)], folder, BARE_ENV, True)
            paint = report["script"]["paint"]
            if paint is None:
                raise RuntimeError(f"{who}: the sign-in screen was never painted")
            if index > 0:
                starts[who].append(paint - started)
                memories[who].append(memory)
        print(f"start round {index}: program {starts['program'][-1:] } ms, bare {starts['bare'][-1:]} ms",
              file=sys.stderr)
    table.pair("start to first paint of the sign-in screen", "ms", starts["program"], starts["bare"], "bare window")
    for index, name in ((1, "RSS"), (0, "PSS")):
        table.pair(f"idle memory of the process tree, {name}", "MiB",
                   [m[index] / 1024 for m in memories["program"]], [m[index] / 1024 for m in memories["bare"]],
                   "bare window")


def answer_name(size):
    return "" if size == 0 else f", {size // 1024} KiB answer" if size < (1 << 20) else f", {size >> 20} MiB answer"


def bench_bridge(table, build, work, rounds, trips):
    program, bare = build / "src" / "quillbird-desktop", build / "bench" / "bare_window"
    work.mkdir(parents=True, exist_ok=True)
    figures = {size: {"program": [], "bare": []} for size in ANSWER_SIZES}
    for index in range(rounds):
        for size in ANSWER_SIZES:
            # A megabyte answer takes a few milliseconds: fewer trips give as many seconds of measurement.
            size_trips = trips if size < (1 << 20) else max(trips // 10, 50)
            warm_up = max(size_trips // 10, 20)
            script = work / f"bridge_rounds_{size}.js"
            script.write_text((HERE / "bridge_rounds.js").read_text().replace("ROUNDS;", f"{size_trips};")
                              .replace("WARM_UP;", f"{warm_up};").replace("ANSWER_BYTES;", f"{size};"))
            folder = work / "bridge-program"
            _, report, _ = run_window([str(program)], folder, {
                "QUILLBIRD_SMOKE_REPORT": str(folder / "report.json"), "QUILLBIRD_SMOKE_SCRIPT": str(script)}, False)
            if "scriptError" in report["script"]:
                raise RuntimeError(f"the program's bridge script failed: {report['script']}")
            figures[size]["program"].append(round_trip_figures(report, size_trips))
            folder = work / "bridge-bare"
            _, report, _ = run_window(
                [str(bare), "echo", str(folder / "report.json"), str(size_trips), str(warm_up), str(size)],
                folder, BARE_ENV, False)
            figures[size]["bare"].append(round_trip_figures(report, size_trips))
            print(f"bridge round {index}{answer_name(size)}: program {figures[size]['program'][-1]}, "
                  f"bare {figures[size]['bare'][-1]}", file=sys.stderr)
    for size in ANSWER_SIZES:
        for index, name, unit in ((0, "bridge round trips per second", "1/s"), (1, "bridge round trip p50", "us"),
                                  (2, "bridge round trip p99", "us")):
            if size != 0 and index == 2:
                continue
            table.pair(name + answer_name(size), unit, [f[index] for f in figures[size]["program"]],
                       [f[index] for f in figures[size]["bare"]], "bare echo")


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


def min_reader(reader, port, out):
    """The download floor (bench/min_reader.c): its own time for the exchange, and its peak resident memory."""
    text, peak = run_measured([str(reader), port, "/v1/sessions/bench", out])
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
    driver, reader = build / "bench" / "transfer_bench", build / "bench" / "min_reader"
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
        port = port_file.read_text()
        base = f"http://127.0.0.1:{port}"
        downloads = scratch / "downloads"
        downloads.mkdir()

        _, curl_floor = curl(f"{base}/v1/sessions/bench?bytes=1", "/dev/null")
        _, reader_floor = run_measured([str(reader), port, "/v1/sessions/bench?bytes=1", "/dev/null"])
        kinds = ("reader", "curl", "filled", "drive", "curl-up", "upload")
        speeds, growth = {k: [] for k in kinds}, {k: [] for k in kinds}
        for index in range(rounds + 1):  # the first round warms up and is not counted
            seconds, growth_round = {}, {}
            took, peak = min_reader(reader, port, str(downloads / "reader.pdf"))
            seconds["reader"], growth_round["reader"] = took, peak - reader_floor
            took, peak = curl(f"{base}/v1/sessions/bench", str(downloads / "curl.pdf"))
            seconds["curl"], growth_round["curl"] = took, peak - curl_floor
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
    for key, name in (("filled", "filled PDF download"), ("drive", "Drive download")):
        table.pair(f"{name}, {size}", "MiB/s", speeds[key], speeds["reader"], "min. reader",
                   also=("curl", speeds["curl"]))
    for key, name in (("filled", "filled PDF download"), ("drive", "Drive download")):
        table.pair(f"memory growth, {name}", "MiB", growth[key], growth["reader"], "min. reader",
                   also=("curl", growth["curl"]))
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
