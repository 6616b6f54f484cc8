#!/usr/bin/env bash
# Runs a command under openbox on the current display: bare Xvfb stacks and focuses windows in the order they are
# mapped, so only a real window manager shows which window a desktop puts in front or gives the keyboard.
#   with_openbox.sh <command> [arguments...]
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 <command> [arguments...]" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)

openbox --sm-disable > /dev/null 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null; wait $wm 2>/dev/null || true' EXIT
"$here/x11.py" manager 30 || exit 1
"$@"
