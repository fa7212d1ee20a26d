#!/usr/bin/env bash
# The real program on a virtual X display, used the way a user does: open
# "独立坐标转换", choose 1954北京坐标 -> 广州城建坐标, type points A and B,
# press "计　算", and read the results back from the window through the
# clipboard. Then convert a coordinate file in "批量坐标转换" and save the
# result through the file dialogs, visit every page and leave with "退　出".
#
# usage: window_end_to_end_test.sh PATH/TO/tessaro
# With TESSARO_SCREENSHOT_DIR set, a screenshot of each page is saved there.
# The display, the program, the waits and the checks: end_to_end_common.sh.
set -euo pipefail

program=$1
# shellcheck source-path=SCRIPTDIR source=end_to_end_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/end_to_end_common.sh"

start_display 1024x768
start_program "$program"

check "caption" "Tessaro Ver3.0.0.0　正式版" "$(xdotool getwindowname "$window")"
eval "$(xdotool getwindowgeometry --shell "$window")"
check "outer size" "400x280" "${WIDTH}x${HEIGHT}"

# Controls by their place in the window: the pages stand at (4, 0).
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
clipboard_is() { [ "$(clipboard)" = "$1" ]; }

# read_back NAME EXPECTED X Y KEY...: clicks X Y and presses the KEYs until
# the clipboard holds EXPECTED, then checks what it holds. A click or a key
# can go nowhere while the window has yet to take the keyboard back from a
# dialog that just closed, or while the row to copy is not there yet; a new
# try comes only after seconds, so two clicks never make a double-click.
read_back() {
    local name=$1 expected=$2 x=$3 y=$4
    shift 4
    for _ in 1 2 3 4 5 6; do
        click "$x" "$y"
        xdotool key "$@"
        if deadline_wait 10 clipboard_is "$expected"; then
            break
        fi
    done
    check "$name" "$expected" "$(clipboard)"
}

# read_field NAME X Y EXPECTED: selects the field's text and copies it.
read_field() { read_back "$1" "$4" "$2" "$3" ctrl+a ctrl+c; }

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
        local dialog
        for _ in 1 2 3 4 5; do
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
    for _ in 1 2 3 4 5 6; do
        click "$1" "$2"
        if deadline_wait 10 dialog_shown "$3"; then
            return 0
        fi
    done
}
# read_log NAME X Y EXPECTED: makes the row at X Y current and copies it.
read_log() { read_back "$1" "$4" "$2" "$3" ctrl+c; }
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

finish
