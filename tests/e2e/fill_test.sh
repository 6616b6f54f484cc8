#!/usr/bin/env bash
# The main road in the real program against the stand-in services: sign in through the scripted browser, hand
# the program a PDF (dragged onto the window, or through a second launch), fill it through the screens, and find
# the filled PDF beside the original.
#   fill_test.sh <quillbird-desktop> <quillbird-stand-ins> <output folder> <filled|payment>
# Run inside with_keyring.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
program=$1 stand_ins=$2 out=$3 case=$4
work="$out/fill-$case"
rm -rf "$work"
mkdir -p "$work/home" "$work/forms"
mkdir -m 700 "$work/runtime"

site_args=()
[ "$case" = payment ] && site_args=(--fail payment --fail-route session)
"$stand_ins" --write-sample-form "$work/forms/form.pdf" > /dev/null
start_stand_ins "$stand_ins" "$work" "${site_args[@]}"
cat "$here/page_kit.js" "$here/fill_road.js" > "$work/page_script.js"

HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    QUILLBIRD_SIGN_IN_BASE_URL=$(sed -n 1p "$port_file") QUILLBIRD_API_BASE_URL=$(sed -n 2p "$port_file") \
    BROWSER="$here/scripted_browser.py" QUILLBIRD_TEST_PROGRAM="$program" \
    QUILLBIRD_SMOKE_REPORT="$work/report.json" QUILLBIRD_SMOKE_SCRIPT="$work/page_script.js" NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -e
    log="$2/data/app.quillbird.desktop/logs/app.log"
    wait_log() { for _ in $(seq 1 3600); do grep -q "$1" "$log" 2>/dev/null && return 0; sleep 0.1; done; echo "never logged: $1"; return 1; }
    "$1" > "$2/stdout.log" 2> "$2/stderr.log" &
    pid=$!
    wait_log "fill road: ready for a pdf"
    import -window root "$3/fill-$4-1-signed-in.png"
    if [ "$4" = filled ]; then
        "$5/drag_file.sh" "$2/forms/form.pdf" "Quillbird Desktop" "$3/fill-$4-1b-dragging.png"
    else
        "$1" "$2/forms/form.pdf"                  # a second launch hands the PDF over, as opening it would
    fi
    wait_log "fill road: filling"
    import -window root "$3/fill-$4-2-form.png"
    sleep 1.5
    import -window root "$3/fill-$4-3-filling.png"
    for _ in $(seq 1 3600); do [ -f "$2/report.json" ] && break; sleep 0.1; done
    import -window root "$3/fill-$4-4-done.png"
    kill -TERM $pid
    wait $pid
' fill "$program" "$work" "$out" "$case" "$here" || { cat "$work/stderr.log"; exit 1; }
node "$here/check_fill_report.mjs" "$case" "$work/report.json" "$work/forms"
