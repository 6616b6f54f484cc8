#!/usr/bin/env bash
# The page drives the real bridge: settings commands, a refused plugin, an unknown command, a log event, and the
# settings window opened beside the main one.   bridge_test.sh <quillbird-desktop> <output folder>
set -euo pipefail
here=$(dirname "$0")
source "$here/lib.sh"
out=$2
run_window "$1" "$out/bridge" "$out/bridge-windows.png" "$here/bridge_check.js" Settings
node "$here/check_bridge_report.mjs" "$out/bridge/report.json" "$out/bridge/data/app.quillbird.desktop/settings.json"
