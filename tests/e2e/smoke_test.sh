#!/usr/bin/env bash
# The real program in a real window: the page from the embedded assets draws itself, and the program ends
# cleanly when asked.   smoke_test.sh <quillbird-desktop> <output folder>
set -euo pipefail
here=$(dirname "$0")
source "$here/lib.sh"
out=$2
run_window "$1" "$out/smoke" "$out/smoke-main.png" "$here/smoke_wait.js"
node "$here/check_smoke_report.mjs" "$out/smoke/report.json" \
    "$out/smoke/data/app.quillbird.desktop/logs/app.log" "$out/smoke/stdout.log"
