#!/usr/bin/env bash
# The real program on a virtual X display, used the way a user does: open
# "独立坐标转换", choose 1954北京坐标 -> 广州城建坐标, type points A and B,
# press "计　算", and read the results back from the window through the
# clipboard. Then convert a coordinate file in "批量坐标转换" and save the
# result through the file dialogs, visit every page and leave with "退　出".
#
# usage: window_end_to_end_test.sh PATH/TO/tessaro
# With TESSARO_SCREENSHOT_DIR set, a screenshot of each page is saved there.
#
# Nothing is timed: every wait polls until its condition holds, with a
# generous limit only so that a broken run ends.
set -euo pipefail

program=$1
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
    local deadline=$((SECONDS + 60))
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

# Xvfb picks a free display itself and writes its number once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
wait_for "the virtual display" test -s "$work/display"
export DISPLAY=":$(head -n 1 "$work/display")"

"$program" >"$work/tessaro.log" 2>&1 &
tessaro_pid=$!
wait_for "the window" xdotool search --onlyvisible --name '^Tessaro Ver'
window=$(xdotool search --onlyvisible --name '^Tessaro Ver' | head -n 1)

failures=0
check() { # check WHAT EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then
        echo "ok: $1 = $3"
    else
        echo "FAILED: $1: expected '$2', got '$3'" >&2
        failures=$((failures + 1))
    fi
}

check "caption" "Tessaro Ver3.0.0.0　正式版" "$(xdotool getwindowname "$window")"
eval "$(xdotool getwindowgeometry --shell "$window")"
check "outer size" "400x280" "${WIDTH}x${HEIGHT}"

# Controls by their place in the window: the pages stand at (4, 0).
click() { # click X Y, in window coordinates
    xdotool mousemove --window "$window" "$1" "$2" click 1
}
screenshot() {
    if [ -n "${TESSARO_SCREENSHOT_DIR:-}" ] && command -v import >/dev/null; then
        sleep 0.3 # for the picture only: let the page repaint
        mkdir -p "$TESSARO_SCREENSHOT_DIR"
        import -window "$window" "$TESSARO_SCREENSHOT_DIR/$1.png"
    fi
}
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
clipboard_is() { [ "$(clipboard)" = "$1" ]; }

# read_field NAME X Y EXPECTED: selects the field's text, copies it and
# compares what the clipboard receives.
read_field() {
    click "$2" "$3"
    xdotool key ctrl+a ctrl+c
    wait_for "$1 on the clipboard" clipboard_is "$4" || true
    check "$1" "$4" "$(clipboard)"
}

screenshot home

box_shown() { xdotool search --onlyvisible --name '^Tessaro$'; }
box_gone() { ! box_shown; }

# "独立坐标转换"; the focus is then on the source list, where the arrow keys
# choose: Down once is 1954北京坐标; Tab, Down three times is 广州城建坐标.
click 122 110
xdotool key Down Tab Down Down Down Tab

# A text that is no number is refused with a message box when the field is
# left; the focus comes back to the field with its text selected.
xdotool type --delay 10 12a
xdotool key Tab
if wait_for "the refusal message" box_shown; then
    check "refusal box title" "Tessaro" "$(xdotool getwindowname "$(box_shown | head -n 1)")"
    xdotool key Return
    wait_for "the refusal message to close" box_gone
else
    check "refusal box" "shown" "not shown"
fi

xdotool type --delay 10 2570000
xdotool key Tab
xdotool type --delay 10 430000
xdotool key Tab
xdotool type --delay 10 2570030
xdotool key Tab
xdotool type --delay 10 430040
xdotool key Tab
click 71 221 # 计　算

read_field "point A X" 314 51 40155.7325
read_field "point A Y" 314 77 43391.9779
read_field "point B X" 314 113 40185.9255
read_field "point B Y" 314 139 43431.8278
read_field "distance" 234 176 50.0000
read_field "point A x as normalised" 114 51 2570000.0000
screenshot single

click 155 221 # 校验参数
screenshot calibration
click 323 221 # 返　回, to the single page
click 323 221 # 返　回, home

click 122 155 # 批量坐标转换
# A coordinate file converted 1954北京坐标 -> 1980西安坐标 and saved: the
# focus is on the source list; Down is 1954北京坐标, Tab, Down twice is
# 1980西安坐标. The file dialogs are typed into like a user would.
xdotool key Down Tab Down Down
printf '1 100.5 200.25\r\n2 101 201\r\n' >"$work/two.prn"
dialog_shown() { xdotool search --onlyvisible --name "^$1\$"; }
dialog_gone() { ! dialog_shown "$1"; }
# answer_dialog TITLE PATH: types PATH into the file dialog TITLE.
answer_dialog() {
    if wait_for "the dialog $1" dialog_shown "$1"; then
        # A dialog can be mapped before its name field takes the keyboard (a
        # slow build, a loaded machine): typing then goes nowhere. Give it the
        # focus, and type the name again while the dialog stays open.
        local attempt dialog
        for attempt in 1 2 3 4 5; do
            dialog=$(dialog_shown "$1" | head -n 1)
            xdotool windowfocus --sync "$dialog" 2>/dev/null || true
            xdotool key ctrl+a
            xdotool type --delay 10 "$2"
            xdotool key Return
            if deadline_wait 15 dialog_gone "$1"; then
                return 0
            fi
        done
        echo "gave up waiting for the dialog $1 to close" >&2
        check "dialog $1" "closed" "still open"
    else
        check "dialog $1" "shown" "not shown"
    fi
}
# press_for_dialog X Y TITLE: presses the button at X Y until the dialog
# TITLE shows. The button stays disabled until the operation before has
# ended; a press on it then, or while the dialog already shows, does nothing.
press_for_dialog() {
    local attempt
    for attempt in 1 2 3 4 5 6; do
        click "$1" "$2"
        if deadline_wait 10 dialog_shown "$3"; then
            return 0
        fi
    done
}
# read_log NAME X Y EXPECTED: makes the row at X Y current, copies it. The
# click may land while the run that fills the log still ends: the row stays
# current all the same.
read_log() {
    click "$2" "$3"
    xdotool key ctrl+c
    wait_for "$1 on the clipboard" clipboard_is "$4" || true
    check "$1" "$4" "$(clipboard)"
}
click 71 221 # 开始转换
answer_dialog 打开批量坐标文件 "$work/two.prn"
read_log "newest source entry" 164 50 "2:(101.0000,201.0000)"
read_log "newest result entry" 164 130 "2:(42.6300,142.1900)"
# The whole log at once, one row per line as the log shows them.
xdotool key ctrl+a ctrl+c
all_results=$'2:(42.6300,142.1900)\n1:(42.1300,141.4400)'
wait_for "all result entries on the clipboard" clipboard_is "$all_results" || true
check "all result entries" "$all_results" "$(clipboard)"
screenshot batch
click 155 221 # 校验参数
screenshot batch-calibration
click 323 221 # 返　回, to the batch page
press_for_dialog 239 221 保存批量坐标文件 # 保存结果
answer_dialog 保存批量坐标文件 "$work/out"
wait_for "the result file" test -s "$work/out.prn" || true
printf '1 42.1300 141.4400\r\n2 42.6300 142.1900\r\n' >"$work/expected.prn"
check "result file out.prn" "as expected" \
    "$(cmp -s "$work/expected.prn" "$work/out.prn" && echo "as expected" || echo "different")"
click 323 221 # 返　回, home

click 311 110 # 说　明
# The instructions take the focus: select all and copy.
xdotool key ctrl+a ctrl+c
help_copied() { [[ "$(clipboard)" == *（双击本说明文本可以退出说明界面）* ]]; }
if wait_for "the instructions on the clipboard" help_copied; then
    check "instructions" "copied" "copied"
else
    check "instructions" "copied" "$(clipboard | head -c 60)"
fi
screenshot help
xdotool mousemove --window "$window" 190 120 click --repeat 2 --delay 50 1 # double-click: back

click 311 155 # 退　出
if wait_for "the program to end" bash -c "! kill -0 $tessaro_pid"; then
    status=0
    wait "$tessaro_pid" || status=$?
    tessaro_pid=
    check "exit status after 退　出" 0 "$status"
else
    check "program ended after 退　出" "ended" "still running"
fi

if ((failures > 0)); then
    echo "--- program output" >&2
    cat "$work/tessaro.log" >&2
    exit 1
fi
