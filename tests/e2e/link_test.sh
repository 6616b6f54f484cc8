#!/usr/bin/env bash
# Links clicked in either window open in the system browser (here a program that records its argument) and the
# window stays on the app, also in the settings window, whose page may not use the opener itself.
#   link_test.sh <quillbird-desktop> <output folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
out=$2 work="$2/links"
opened="$out/links-opened.txt"
bin="$out/links-bin"
rm -f "$opened"
mkdir -p "$bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' "$opened" > "$bin/record-open"
chmod +x "$bin/record-open"

script="$out/links-script.js"
cat "$here/page_kit.js" "$here/link_check.js" > "$script"
export BROWSER= QUILLBIRD_OPENER="$bin/record-open" QUILLBIRD_SMOKE_SETTINGS_SCRIPT="$script"
run_window "$1" "$work" "$out/links.png" "$script" Settings
# The recorder runs beside the program: give it a moment to have written every address.
for _ in $(seq 1 300); do [ "$(wc -l < "$opened" 2>/dev/null || echo 0)" -ge 7 ] && break; sleep 0.1; done
node "$here/check_link_report.mjs" "$work/report.json" "$opened" "$work/data/app.quillbird.desktop/logs/app.log"
