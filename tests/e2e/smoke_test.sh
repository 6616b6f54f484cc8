#!/usr/bin/env bash
# The real program in a real window under Xvfb: waits until the page from the embedded assets has drawn itself,
# takes a screenshot, asks the program to end and expects a clean exit.
#   smoke_test.sh <quillbird-desktop> <output folder>
set -euo pipefail

program=$1
out=$2
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export HOME="$work/home" XDG_DATA_HOME="$work/data"
mkdir -p "$HOME"
export QUILLBIRD_SMOKE_REPORT="$work/report.json"
export NO_AT_BRIDGE=1

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$1" > "$2/stdout.log" 2> "$2/stderr.log" &
    pid=$!
    for _ in $(seq 1 600); do
        [ -f "$QUILLBIRD_SMOKE_REPORT" ] && break
        kill -0 $pid 2>/dev/null || { echo "the program ended before the page loaded"; exit 1; }
        sleep 0.1
    done
    [ -f "$QUILLBIRD_SMOKE_REPORT" ] || { echo "the page did not load within 60 s"; kill -9 $pid; exit 1; }
    sleep 0.5
    import -window root "$3/smoke-main.png"
    kill -TERM $pid
    for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then echo "the program did not end when asked"; kill -9 $pid; exit 1; fi
    wait $pid
' smoke "$program" "$work" "$out" || { cat "$work/stderr.log" 2>/dev/null; exit 1; }

cp "$work/report.json" "$out/smoke-report.json"
log_file="$XDG_DATA_HOME/app.quillbird.desktop/logs/app.log"
node "$(dirname "$0")/check_smoke_report.mjs" "$work/report.json" "$log_file" "$work/stdout.log"
