# Shared by the real-window tests: runs the program under Xvfb with a fresh HOME, waits until its page has drawn
# itself (and a test script, if any, has run), takes a screenshot, asks it to end and expects a clean exit.
#   run_window <program> <work folder> <screenshot.png> [page script] [title of a window to capture alone]
# Leaves <work>/report.json, <work>/stdout.log, <work>/stderr.log and the program's data under <work>/data.

run_window() {
    local program=$1 work=$2 shot=$3 script=${4:-} single=${5:-}
    rm -rf "$work"
    mkdir -p "$work/home" "$(dirname "$shot")"
    # A private runtime folder: each test's program is its own single instance.
    mkdir -m 700 "$work/runtime"
    HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
        QUILLBIRD_SMOKE_REPORT="$work/report.json" \
        QUILLBIRD_SMOKE_SCRIPT="$script" NO_AT_BRIDGE=1 \
        xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
        "$1" > "$2/stdout.log" 2> "$2/stderr.log" &
        pid=$!
        for _ in $(seq 1 1800); do
            [ -f "$2/report.json" ] && break
            kill -0 $pid 2>/dev/null || { echo "the program ended before the page loaded"; exit 1; }
            sleep 0.1
        done
        [ -f "$2/report.json" ] || { echo "the page did not load within 180 s"; kill -9 $pid; exit 1; }
        sleep 0.5
        import -window root "$3"
        [ -z "$4" ] || import -window "$4" "${3%.png}-$4.png"
        kill -TERM $pid
        for _ in $(seq 1 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
        if kill -0 $pid 2>/dev/null; then echo "the program did not end when asked"; kill -9 $pid; exit 1; fi
        wait $pid || { echo "the program exited with $?"; exit 1; }
    ' run_window "$program" "$work" "$shot" "$single" || { cat "$work/stderr.log" 2>/dev/null; return 1; }
}

# Starts the stand-in services with the given arguments (their log in <work>/stand-ins.log), stops them when the
# script exits, and sets port_file once they all listen.
#   start_stand_ins <quillbird-stand-ins> <work> [arguments...]
start_stand_ins() {
    local program=$1 work=$2
    shift 2
    port_file="$work/ports"
    "$program" --port-file "$port_file" "$@" > "$work/stand-ins.log" 2>&1 &
    stand_ins_pid=$!
    trap 'kill $stand_ins_pid 2>/dev/null || true' EXIT
    for _ in $(seq 1 600); do [ -f "$port_file" ] && break; sleep 0.05; done
}
