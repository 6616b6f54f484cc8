#!/usr/bin/env bash
# Closing the main window while a fill runs asks first: dismissing the question or pressing Enter keeps the window,
# "Close" closes it, and the program then ends cleanly. Under openbox, which hands out the keyboard focus.
#   close_guard_test.sh <quillbird-desktop> <output folder>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$2
work="$out/close-guard"
rm -rf "$work"
mkdir -p "$work/home"
mkdir -m 700 "$work/runtime"

HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" QUILLBIRD_SMOKE_REPORT="$work/report.json" \
    QUILLBIRD_SMOKE_SCRIPT="$here/fill_active.js" NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$here/with_openbox.sh" bash -c '
    set -e
    x11="$3/x11.py"
    "$1" > "$2/stdout.log" 2> "$2/stderr.log" &
    pid=$!
    for _ in $(seq 1 1800); do [ -f "$2/report.json" ] && break; sleep 0.1; done
    [ -f "$2/report.json" ] || { echo "the page did not load"; exit 1; }

    "$x11" close "Quillbird Desktop"
    "$x11" wait "Fill in progress" 180 > /dev/null
    sleep 0.5
    import -window root "$4/close-guard-dialog.png"
    "$x11" close "Fill in progress"                  # dismissed: the same as Cancel
    "$x11" gone "Fill in progress" 60
    sleep 0.3
    kill -0 $pid || { echo "the program ended although the close was canceled"; exit 1; }
    "$x11" wait "Quillbird Desktop" 180 > /dev/null

    # Enter takes the default button, which must be Cancel: the running fill is not abandoned.
    "$x11" close "Quillbird Desktop"
    read -r dialog _ < <("$x11" wait "Fill in progress" 180)
    xdotool windowfocus --sync "$dialog" key Return
    "$x11" gone "Fill in progress" 60
    sleep 0.3
    kill -0 $pid || { echo "Enter on the question closed the program"; exit 1; }
    "$x11" wait "Quillbird Desktop" 180 > /dev/null

    "$x11" close "Quillbird Desktop"
    read -r _ x y w h < <("$x11" wait "Fill in progress" 180)
    sleep 0.5
    # GTK lays the buttons out along the bottom edge, the confirming one ("Close") first.
    xdotool mousemove $((x + w / 4)) $((y + h - 16)) click 1
    for _ in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    if kill -0 $pid 2>/dev/null; then
        import -window root "$4/close-guard-stuck.png"
        echo "the program did not end after Close"; kill -9 $pid; exit 1
    fi
    wait $pid || { echo "the program exited with $?"; exit 1; }
' close_guard "$1" "$work" "$here" "$out" || { cat "$work/stderr.log"; exit 1; }
echo "close guard: asked while filling, kept when dismissed and on Enter, closed on Close"
