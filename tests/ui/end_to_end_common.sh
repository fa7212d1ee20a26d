# shellcheck shell=bash
# Shared by the tests that run the real program on a virtual X display: the
# tools they need, a scratch folder, the display and the program (both ended
# on exit), waits that poll, and checks that count their failures.
#
# A script sets, before sourcing this file:
#   wait_limit         the most seconds wait_for waits (60 unless set)
#   screenshot_prefix  put before each screenshot's name (none unless set)
# then calls start_display and start_program, and finish at its end.
#
# Nothing is timed: every wait polls until its condition holds, with a
# generous limit only so that a broken run ends.

for tool in Xvfb xdotool xclip; do
    if ! command -v "$tool" >/dev/null; then
        echo "missing $tool (scripts/setup.sh installs it)" >&2
        exit 1
    fi
done

work=$(mktemp -d)
xvfb_pid=
tessaro_pid=
cleanup() {
    local pid
    for pid in $tessaro_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# wait_for WHAT COMMAND...: runs COMMAND until it succeeds.
wait_for() {
    local what=$1
    shift
    local deadline=$((SECONDS + ${wait_limit:-60}))
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS >= deadline)); then
            echo "gave up waiting for $what" >&2
            return 1
        fi
        sleep 0.1
    done
}

# deadline_wait SECONDS COMMAND...: like wait_for, with its own limit and quietly.
deadline_wait() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        if ((SECONDS >= deadline)); then
            return 1
        fi
        sleep 0.1
    done
}

# start_display WIDTHxHEIGHT: a virtual display of that size becomes DISPLAY.
# Xvfb picks a free display itself and writes its number once it is ready.
start_display() {
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    wait_for "the virtual display" test -s "$work/display"
    DISPLAY=":$(head -n 1 "$work/display")"
    export DISPLAY
}

# start_program PROGRAM: starts it, its output to $work/tessaro.log, and
# waits for its main window, which becomes $window.
start_program() {
    "$1" >"$work/tessaro.log" 2>&1 &
    tessaro_pid=$!
    wait_for "the main window" xdotool search --onlyvisible --name '^Tessaro Ver'
    window=$(xdotool search --onlyvisible --name '^Tessaro Ver' | head -n 1)
}

failures=0
check() { # check WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then
        echo "ok: $1 = $3"
    else
        echo "FAILED: $1: expected '$2', got '$3'" >&2
        failures=$((failures + 1))
    fi
}

click() { # click X Y, in the coordinates of $window
    xdotool mousemove --window "$window" "$1" "$2" click 1
}

# screenshot NAME: with TESSARO_SCREENSHOT_DIR set, $window is saved there
# as a PNG.
screenshot() {
    if [ -n "${TESSARO_SCREENSHOT_DIR:-}" ] && command -v import >/dev/null; then
        sleep 0.3 # for the picture only: let the window repaint
        mkdir -p "$TESSARO_SCREENSHOT_DIR"
        import -window "$window" "$TESSARO_SCREENSHOT_DIR/${screenshot_prefix:-}$1.png"
    fi
}

# finish: on any failed check, shows the program's output and fails.
finish() {
    if ((failures > 0)); then
        echo "--- program output" >&2
        cat "$work/tessaro.log" >&2
        exit 1
    fi
}
