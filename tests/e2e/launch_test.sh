#!/usr/bin/env bash
# Launches whose arguments cannot be passed on as they are. A first launch with a PDF name that is not UTF-8 starts
# with no modal box in front of its window; later launches the running instance cannot take (such a name, arguments
# over the channel's size cap) end at once with a message on standard error instead of running beside it, and the
# running instance goes on.   launch_test.sh <quillbird-desktop> <output folder>
set -euo pipefail
program=$1
work=$2/launch
rm -rf "$work"
mkdir -p "$work/home" "$work/docs"
mkdir -m 700 "$work/runtime"
latin1_pdf="$work/docs/caf"$'\xe9'".pdf"
printf '%%PDF-1.7\n' > "$latin1_pdf"

HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" NO_AT_BRIDGE=1 \
    xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    program=$1 work=$2 latin1_pdf=$3
    fail() { echo "launch: $*"; kill -9 $first 2>/dev/null; exit 1; }
    QUILLBIRD_SMOKE_REPORT="$work/report.json" "$program" "$latin1_pdf" > "$work/first.out" 2> "$work/first.err" &
    first=$!
    for _ in $(seq 1 1800); do
        [ -f "$work/report.json" ] && break
        kill -0 $first 2>/dev/null || fail "the first launch ended before its page loaded"
        sleep 0.1
    done
    [ -f "$work/report.json" ] || fail "the first launch did not load its page within 180 s"
    sleep 0.5
    import -window root "$work/first-launch.png"
    visible=$(xdotool search --onlyvisible --name "" 2>/dev/null | while read -r w; do xdotool getwindowname "$w"; done)
    [ "$(printf "%s\n" "$visible" | grep -c .)" -eq 1 ] || fail "windows in view besides the main one: $visible"

    # Each later launch must end by itself, quickly, with exit code 1 and its reason on standard error.
    #   later <name> <reason> <arguments...>
    later() {
        local name=$1 reason=$2 code=0
        shift 2
        timeout 90 "$program" "$@" > "$work/$name.out" 2> "$work/$name.err" || code=$?
        [ $code -eq 1 ] || fail "$name: the later launch ended with $code: $(cat "$work/$name.err")"
        grep -q "^Fatal: another instance is running and did not take this launch: $reason" "$work/$name.err" \
            || fail "$name: standard error holds: $(cat "$work/$name.err")"
    }
    later not_utf8 "argument 1 is not UTF-8" "$latin1_pdf"
    long=$(head -c 120000 /dev/zero | tr "\0" a)
    later over_cap "the running instance did not take the launch" \
        "$long" "$long" "$long" "$long" "$long" "$long" "$long" "$long" "$long" "$long"
    grep -q "WARN.*launch not handed to the running instance (argument 1 is not UTF-8): .*caf\\\\xe9\.pdf" \
        "$work/data/app.quillbird.desktop/logs/app.log" || fail "no Warn line names the launch that is not UTF-8"

    kill -0 $first 2>/dev/null || fail "the running instance ended"
    kill -TERM $first
    for _ in $(seq 1 300); do kill -0 $first 2>/dev/null || break; sleep 0.1; done
    kill -0 $first 2>/dev/null && fail "the running instance did not end when asked"
    wait $first || fail "the running instance exited with $?"
    echo "launch: names that are not UTF-8 and launches over the cap never run beside the running instance"
' launch "$program" "$work" "$latin1_pdf"
