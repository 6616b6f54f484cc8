#!/usr/bin/env bash
# Drags a file from another X client (a small GTK window at the top left) onto the window with the given title,
# with real pointer events, as from a file manager.   drag_file.sh <file> <window title> [screenshot while dragging]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
/usr/bin/python3 "$here/drag_source.py" "$1" &
source_pid=$!
trap 'kill $source_pid 2>/dev/null || true' EXIT
read -r _ sx sy sw sh < <("$here/x11.py" wait "Drag source" 30)
read -r _ tx ty tw th < <("$here/x11.py" wait "$2" 30)
sleep 0.5
xdotool mousemove $((sx + sw / 2)) $((sy + sh / 2)) mousedown 1
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((sx + sw / 2 + (tx + tw / 2 - sx - sw / 2) * step / 8)) \
                      $((sy + sh / 2 + (ty + th / 2 - sy - sh / 2) * step / 8))
    sleep 0.1
done
[ -z "${3:-}" ] || import -window root "$3"
xdotool mouseup 1
sleep 3  # the source hands the paths over after the drop
