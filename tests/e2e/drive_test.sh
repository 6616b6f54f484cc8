#!/usr/bin/env bash
# Google Drive through the whole program against the stand-in services, with the scripted browser.
#   pick_and_upload: sign in, connect Drive, pick the stand-in Drive file, fill it and save the result to Drive; the
#           stand-in Drive must hold the filled PDF, in the picked file's folder.
#   open_with: signed in, a quillbird://drive-open link reaches a second launch; the window connects Drive,
#           shows the download's progress (the stand-in holds the content halfway until told to go on) and
#           makes the file the current PDF.
#   drive_test.sh <quillbird-desktop> <quillbird-stand-ins> <output folder> <pick_and_upload|open_with>
# Run inside with_keyring.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
program=$1 stand_ins=$2 out=$3 case=$4
work="$out/drive-$case"
rm -rf "$work"
mkdir -p "$work/home/Downloads" "$work/uploads"
mkdir -m 700 "$work/runtime"

sample_size=$("$stand_ins" --write-sample-form /dev/stdout | wc -c)
site_args=(--drive-uploads-dir "$work/uploads")
[ "$case" = open_with ] && site_args+=(--drive-hold-media-after $((sample_size / 2)))
start_stand_ins "$stand_ins" "$work" "${site_args[@]}"
script=drive_road.js
[ "$case" = open_with ] && script=drive_open_with.js
cat "$here/page_kit.js" "$here/$script" > "$work/page_script.js"

google=$(sed -n 3p "$port_file") drive=$(sed -n 4p "$port_file")
HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    QUILLBIRD_SIGN_IN_BASE_URL=$(sed -n 1p "$port_file") QUILLBIRD_API_BASE_URL=$(sed -n 2p "$port_file") \
    QUILLBIRD_GOOGLE_AUTH_URL=$google/o/oauth2/v2/auth QUILLBIRD_GOOGLE_TOKEN_URL=$google/token \
    QUILLBIRD_GOOGLE_USERINFO_URL=$google/v1/userinfo \
    QUILLBIRD_GOOGLE_DRIVE_API_URL=$drive/drive/v3 QUILLBIRD_GOOGLE_DRIVE_UPLOAD_URL=$drive/upload/drive/v3 \
    BROWSER="$here/scripted_browser.py" QUILLBIRD_TEST_PROGRAM="$program" \
    QUILLBIRD_SMOKE_REPORT="$work/report.json" QUILLBIRD_SMOKE_SCRIPT="$work/page_script.js" NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -e
    log="$2/data/app.quillbird.desktop/logs/app.log"
    wait_log() { for _ in $(seq 1 3600); do grep -q "$1" "$log" 2>/dev/null && return 0; sleep 0.1; done; echo "never logged: $1"; return 1; }
    out=$3 case=$4
    shot() { import -window root "$out/drive-$case-$1.png"; }
    "$1" > "$2/stdout.log" 2> "$2/stderr.log" &
    pid=$!
    if [ "$4" = pick_and_upload ]; then
        # The scripted browser answers the picker at once; the browser tests show the wait dialog.
        wait_log "drive road: saved"
    else
        wait_log "open with: ready for a link"
        # The link Drive'\''s "Open with" sends, handed over by a second launch as the desktop would.
        "$1" "quillbird://drive-open?fileId=sample-form&userId=100000000000000000001"
        wait_log "open with: downloading"
        shot 1-downloading
        kill -USR1 "$5"
    fi
    for _ in $(seq 1 3600); do [ -f "$2/report.json" ] && break; sleep 0.1; done
    shot 2-done
    kill -TERM $pid
    wait $pid
' drive "$program" "$work" "$out" "$case" "$stand_ins_pid" || { cat "$work/stderr.log"; exit 1; }
node "$here/check_drive_report.mjs" "$case" "$work/report.json" "$work/home/Downloads" "$work/uploads"
