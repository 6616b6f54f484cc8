#!/usr/bin/env bash
# The settings window in the real program against the stand-in services: signed in through the scripted browser,
# Settings from the user menu opens the window; its Google Drive row connects through the stand-in Google's consent
# page and disconnects; "Always on top" holds both windows above others. A screenshot of the window at each state.
# Each step waits for a mouse press on Settings, which reaches it only while it stands in front: under openbox.
#   settings_test.sh <quillbird-desktop> <quillbird-stand-ins> <output folder>
# Run inside with_keyring.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
program=$1 stand_ins=$2 out=$3
work="$out/settings"
rm -rf "$work"
mkdir -p "$work/home"
mkdir -m 700 "$work/runtime"

start_stand_ins "$stand_ins" "$work"
google=$(sed -n 3p "$port_file")
cat "$here/page_kit.js" "$here/settings_main.js" > "$work/main_script.js"
cat "$here/page_kit.js" "$here/settings_window.js" > "$work/settings_script.js"

HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    QUILLBIRD_SIGN_IN_BASE_URL=$(sed -n 1p "$port_file") QUILLBIRD_API_BASE_URL=$(sed -n 2p "$port_file") \
    QUILLBIRD_GOOGLE_AUTH_URL=$google/o/oauth2/v2/auth QUILLBIRD_GOOGLE_TOKEN_URL=$google/token \
    QUILLBIRD_GOOGLE_USERINFO_URL=$google/v1/userinfo \
    BROWSER="$here/held_browser.sh" QUILLBIRD_TEST_BROWSER_GATE="$work/consent-gate" QUILLBIRD_TEST_PROGRAM="$program" \
    QUILLBIRD_SMOKE_REPORT="$work/report.json" QUILLBIRD_SMOKE_SCRIPT="$work/main_script.js" \
    QUILLBIRD_SMOKE_SETTINGS_SCRIPT="$work/settings_script.js" NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$here/with_openbox.sh" bash -c '
    set -e
    program=$1 work=$2 here=$3 out=$4
    log="$work/data/app.quillbird.desktop/logs/app.log"
    wait_log() { for _ in $(seq 1 3600); do grep -q "$1" "$log" 2>/dev/null && return 0; sleep 0.1; done; echo "never logged: $1"; return 1; }
    "$program" > "$work/stdout.log" 2> "$work/stderr.log" &
    pid=$!
    shots=(not-connected connecting connected disconnected always-on-top)
    for n in 1 2 3 4 5; do
        wait_log "settings step $n"
        read -r window x y _ < <("$here/x11.py" wait Settings 60)
        sleep 0.3                                     # the last frame painted
        import -window "$window" "$out/settings-$n-${shots[n-1]}.png"
        [ $n -ne 5 ] || import -window root "$out/settings-$n-${shots[n-1]}-screen.png"
        [ $n -ne 2 ] || touch "$work/consent-gate"    # the consent page may answer now
        xdotool mousemove $((x + 6)) $((y + 6)) click 1
    done
    for _ in $(seq 1 1800); do [ -f "$work/report.json" ] && break; sleep 0.1; done
    kill -TERM $pid
    wait $pid
' settings "$program" "$work" "$here" "$out" || { cat "$work/stderr.log"; exit 1; }

# A stored secret's name carries its generation after a "#".
refresh_tokens=$(secret-tool search --all xdg:schema app.quillbird.desktop 2>&1 |
    grep -cE '^attribute\.name = google_drive_tokens\.json/refresh_token(#[0-9]+)?$' || true)
node "$here/check_settings_report.mjs" "$work/report.json" "$refresh_tokens"
