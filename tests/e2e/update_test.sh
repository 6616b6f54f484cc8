#!/usr/bin/env bash
# The page's update calls through the real bridge against the stand-in update host: a package signed with the
# build's throwaway key is found, downloaded, verified and handed to the package tool, which is recorded, not run.
#   update_test.sh <quillbird-desktop> <quillbird-stand-ins> <output folder> <folder of the throwaway key>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
program=$1 out=$3 keys=$4
work="$out/update"
rm -rf "$work"
mkdir -p "$work"
printf 'quillbird-desktop 1.10.0, a stand-in package\n' > "$work/package.deb"
minisign -S -s "$keys/minisign.key" -m "$work/package.deb" -x "$work/package.deb.minisig" -t "stand-in" \
    < /dev/null > /dev/null
start_stand_ins "$2" "$work" --update-package "$work/package.deb" --update-signature "$work/package.deb.minisig"

QUILLBIRD_UPDATE_ENDPOINT=$(sed -n 6p "$port_file") QUILLBIRD_UPDATE_INSTALL_RECORD="$work/installs" \
    NO_PROXY=127.0.0.1,localhost no_proxy=127.0.0.1,localhost \
    run_window "$program" "$out/update-window" "$out/update.png" "$here/update_calls.js"
node "$here/check_update_report.mjs" "$out/update-window/report.json" "$work/installs" "$work/package.deb"
