#!/usr/bin/env bash
# Without a display the application cannot be built: one line starting "Fatal: " on standard error, exit code 1.
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
HOME="$work" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" DISPLAY= WAYLAND_DISPLAY= "$1" > /dev/null 2> "$work/stderr"
code=$?
if [ "$code" -ne 1 ]; then echo "exit code $code, expected 1"; cat "$work/stderr"; exit 1; fi
fatal_lines=$(grep -c '^Fatal: ' "$work/stderr")
if [ "$fatal_lines" -ne 1 ]; then echo "expected one Fatal line:"; cat "$work/stderr"; exit 1; fi
echo "no display: $(grep '^Fatal: ' "$work/stderr")"
