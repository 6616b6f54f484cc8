#!/usr/bin/env bash
# Later launches reach the user after the main window was closed while Settings kept the program running: a launch
# with a PDF builds the main window again showing that PDF, and a launch without arguments brings it back; either
# way it ends in front of Settings, with the keyboard focus, under a real window manager. Both fixed-size windows
# offer the window manager no maximize.
# relaunch_on_top: the same with "Always on top" stored as on.
# relaunch then takes another PDF, whose "Replace current PDF?" question another program's window covers: a third
# launch brings the question back to the front with the keyboard focus, over the main window, and is asked after
# the answer.
#   relaunch_test.sh <quillbird-desktop> <quillbird-stand-ins> <output folder> <relaunch|relaunch_on_top>
# Run inside with_keyring.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
program=$1 stand_ins=$2 out=$3 case=$4
work="$out/$case"
rm -rf "$work"
mkdir -p "$work/home" "$work/docs"
mkdir -m 700 "$work/runtime"
if [ "$case" = relaunch_on_top ]; then
    data="$work/data/app.quillbird.desktop"
    mkdir -p "$data"
    echo '{"settings": {"alwaysOnTop": true, "finderQuickAction": true}}' > "$data/settings.json"
    # This version's notes were seen already: an earlier installation's settings would otherwise bring What's New.
    echo "{\"last_acknowledged_version\": \"$APP_VERSION\"}" > "$data/release_notes.json"
fi

"$stand_ins" --write-sample-form "$work/docs/form.pdf" > /dev/null
cp "$work/docs/form.pdf" "$work/docs/other.pdf"
cp "$work/docs/form.pdf" "$work/docs/third.pdf"
start_stand_ins "$stand_ins" "$work"
cat "$here/page_kit.js" "$here/relaunch_first.js" > "$work/page_script.js"
cat "$here/page_kit.js" "$here/relaunch_again.js" > "$work/again_script.js"

HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    QUILLBIRD_SIGN_IN_BASE_URL=$(sed -n 1p "$port_file") QUILLBIRD_API_BASE_URL=$(sed -n 2p "$port_file") \
    BROWSER="$here/scripted_browser.py" QUILLBIRD_TEST_PROGRAM="$program" \
    QUILLBIRD_SMOKE_REPORT="$work/report.json" QUILLBIRD_SMOKE_SCRIPT="$work/page_script.js" NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$here/with_openbox.sh" bash -c '
    program=$1 work=$2 here=$3 out=$4 case=$5
    x11="$here/x11.py"
    fail() { echo "$case: $*"; import -window root "$out/$case-failed.png"; kill -9 $pid 2>/dev/null; exit 1; }
    # Each main window writes the report once its script has run; it is moved aside under the given name.
    report() {
        for _ in $(seq 1 1800); do [ -f "$work/report.json" ] && break; sleep 0.1; done
        [ -f "$work/report.json" ] || fail "no main window reported for $1"
        mv "$work/report.json" "$work/$1.json"
    }
    close_main() {
        "$x11" close "Quillbird Desktop"
        "$x11" gone "Quillbird Desktop" 180 || fail "the main window did not close"
        sleep 0.3
        kill -0 $pid 2>/dev/null || fail "the program ended with the settings window open"
    }
    # A later launch hands itself over and ends at once; its main window must then appear by itself.
    later() {
        local name=$1
        shift
        timeout 90 "$program" "$@" > "$work/$name.out" 2> "$work/$name.err" || fail "$name: the later launch failed"
        report "$name"
        "$x11" wait "Quillbird Desktop" 180 > /dev/null || fail "$name: no main window"
        sleep 0.5
        import -window root "$out/$case-$name.png"
        local front
        front=$("$x11" front "Quillbird Desktop" Settings)
        [ "$front" = "Quillbird Desktop" ] || fail "$name: $front is in front of the main window"
        local focused
        focused=$("$x11" focused)
        [ "$focused" = "Quillbird Desktop" ] || fail "$name: the keyboard focus is on $focused, not the main window"
    }

    # Tries a check for up to 30 s.
    until_true() {
        for _ in $(seq 1 300); do "$@" && return 0; sleep 0.1; done
        return 1
    }
    focused_on() { [ "$("$x11" focused)" = "$1" ]; }
    shows() { grep -q "\[webview\] relaunch: the main window shows $1\$" "$work/stdout.log"; }
    # The question stays open while the user looks at another program; starting this one again finds it.
    question_behind_a_window() {
        local question="Replace current PDF?"
        timeout 90 "$program" "$work/docs/other.pdf" > "$work/4-other.out" 2> "$work/4-other.err" ||
            fail "the launch with another PDF failed"
        "$x11" wait "$question" 180 > /dev/null || fail "no question for the other PDF"
        "$x11" cover &
        cover=$!
        until_true focused_on Cover || fail "the covering window did not take the focus"
        [ "$("$x11" front "$question" Cover)" = Cover ] || fail "the covering window is not in front"

        timeout 90 "$program" "$work/docs/third.pdf" > "$work/5-third.out" 2> "$work/5-third.err" ||
            fail "the third launch failed"
        until_true focused_on "$question" || fail "the keyboard focus is on $("$x11" focused), not the question"
        sleep 0.3
        import -window root "$out/$case-4-question-raised.png"
        local front
        front=$("$x11" front "$question" "Quillbird Desktop" Cover)
        [ "$front" = "$question" ] || fail "$front is in front of the question"
        front=$("$x11" front "Quillbird Desktop" Cover)
        [ "$front" = "Quillbird Desktop" ] || fail "$front is in front of the main window"

        xdotool key Return                          # "Yes", typed to the window that holds the focus
        until_true shows other.pdf || fail "the other PDF was not taken"
        local dialog
        read -r dialog _ < <("$x11" wait "$question" 180) || fail "the third launch did not ask after the answer"
        xdotool windowfocus --sync "$dialog" key Return
        until_true shows third.pdf || fail "the third PDF was not taken"
        kill $cover
    }

    "$program" > "$work/stdout.log" 2> "$work/stderr.log" &
    pid=$!
    report first
    "$x11" wait Settings 180 > /dev/null || fail "the settings window did not open"
    sleep 1.5                                       # the settings page painted
    import -window root "$out/$case-1-settings-open.png"
    for title in "Quillbird Desktop" Settings; do
        [ "$("$x11" maximizable "$title")" = no ] || fail "the fixed-size window $title offers a maximize"
    done
    cp "$work/again_script.js" "$work/page_script.js"

    close_main
    later 2-pdf "$work/docs/form.pdf"
    close_main
    later 3-plain
    if [ "$case" = relaunch ]; then
        question_behind_a_window
    fi

    kill -TERM $pid
    for _ in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    kill -0 $pid 2>/dev/null && fail "the program did not end when asked"
    wait $pid || fail "the program exited with $?"
' relaunch "$program" "$work" "$here" "$out" "$case" || { cat "$work/stderr.log"; exit 1; }
node "$here/check_relaunch_report.mjs" "$work" "$case"
