#!/usr/bin/env bash
# A real drag from another X client onto the main window: the page hears enter and drop with the file's full path.
#   file_drop_test.sh <quillbird-desktop> <output folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1 out=$2
work="$out/file-drop"
rm -rf "$work"
mkdir -p "$work/home" "$work/files"
mkdir -m 700 "$work/runtime"
printf '%%PDF-1.4\n%%%%EOF\n' > "$work/files/dropped form.pdf"

HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    QUILLBIRD_SMOKE_REPORT="$work/report.json" QUILLBIRD_SMOKE_SCRIPT="$here/drop_watch.js" NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -e
    log="$2/data/app.quillbird.desktop/logs/app.log"
    "$1" > "$2/stdout.log" 2> "$2/stderr.log" &
    pid=$!
    for _ in $(seq 1 1800); do grep -q "drop watch ready" "$log" 2>/dev/null && break; sleep 0.1; done
    grep -q "drop watch ready" "$log" || { echo "the page never got ready"; exit 1; }
    "$3/drag_file.sh" "$2/files/dropped form.pdf" "Quillbird Desktop" "$4/file-drop-dragging.png"
    for _ in $(seq 1 900); do [ -f "$2/report.json" ] && break; sleep 0.1; done
    kill -TERM $pid
    wait $pid
' file_drop "$program" "$work" "$here" "$out" || { cat "$work/stderr.log"; exit 1; }
node "$here/check_file_drop_report.mjs" "$work/report.json" "$work/files/dropped form.pdf"
