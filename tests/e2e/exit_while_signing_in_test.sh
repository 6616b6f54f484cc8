#!/usr/bin/env bash
# Closing the program while a sign-in waits on the browser ends it promptly, not when the five-minute wait
# runs out.   exit_while_signing_in_test.sh <quillbird-desktop> <output folder>
set -euo pipefail
here=$(dirname "$0")
source "$here/lib.sh"
export BROWSER=true  # opens nothing: the sign-in waits
run_window "$1" "$2/exit-while-signing-in" "$2/exit-while-signing-in.png" "$here/sign_in_pending.js"
grep -q "oauth flow started" "$2/exit-while-signing-in/data/app.quillbird.desktop/logs/app.log"
echo "exit while signing in: the program ended promptly"
