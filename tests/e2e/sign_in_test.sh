#!/usr/bin/env bash
# Sign-in through the whole program: the page asks for it, the program opens the (scripted) browser on the
# stand-in sign-in site, the browser hands the callback link to a second launch, the tokens land in the keyring.
# google_connect: the browser follows the stand-in Google's consent page back to the program's loopback listener.
# drive_picker: after that connect, the browser answers the stand-in Drive picker page through a second launch.
#   sign_in_test.sh <quillbird-desktop> <quillbird-stand-ins> <output folder>
#                   <sign_in|session_expiry|no_browser|google_connect|drive_picker>
# Run inside with_keyring.sh: the secrets go to a private Secret Service.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
program=$1 stand_ins=$2 out=$3 case=$4
work="$out/$case"
mkdir -p "$out"

site_args=()
[ "$case" = session_expiry ] && site_args=(--access-token-lifetime 1 --reject-refreshes)
port_file=$(mktemp -u)
"$stand_ins" --port-file "$port_file" "${site_args[@]}" > /dev/null &
site=$!
trap 'kill $site 2>/dev/null || true; rm -f "$port_file"' EXIT
for _ in $(seq 1 600); do [ -f "$port_file" ] && break; sleep 0.05; done

export QUILLBIRD_SIGN_IN_BASE_URL=$(sed -n 1p "$port_file")
export QUILLBIRD_API_BASE_URL=$(sed -n 2p "$port_file")
google=$(sed -n 3p "$port_file")
export QUILLBIRD_GOOGLE_AUTH_URL=$google/o/oauth2/v2/auth QUILLBIRD_GOOGLE_TOKEN_URL=$google/token \
    QUILLBIRD_GOOGLE_USERINFO_URL=$google/v1/userinfo
export BROWSER="$here/scripted_browser.py"
if [ "$case" = no_browser ]; then
    # The browser fails (status 4) and so does the system opener after it (status 3: no handler).
    bin="$out/$case-bin"
    mkdir -p "$bin"
    printf '#!/bin/sh\nexit 4\n' > "$bin/browser"
    printf '#!/bin/sh\nexit 3\n' > "$bin/xdg-open"
    chmod +x "$bin/browser" "$bin/xdg-open"
    export BROWSER="$bin/browser" QUILLBIRD_OPENER="$bin/xdg-open"
fi
export QUILLBIRD_TEST_PROGRAM="$program"
run_window "$program" "$work" "$out/$case.png" "$here/$case.js"

store=tokens.json
case $case in google_connect | drive_picker) store=google_drive_tokens.json ;; esac
# A stored secret's name carries its generation after a "#".
secrets=$(secret-tool search --all xdg:schema app.quillbird.desktop 2>&1 |
    grep -cE "^attribute\.name = $store/refresh_token(#[0-9]+)?\$" || true)
node "$here/check_sign_in_report.mjs" "$case" "$work/report.json" \
    "$work/data/app.quillbird.desktop/$store" "$secrets"
