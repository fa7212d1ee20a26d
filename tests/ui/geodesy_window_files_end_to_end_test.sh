#!/usr/bin/env bash
# The geodetic window of the real program on a virtual X display saves the
# files of other programs: ten CGCS2000 B L H rows pasted through the real
# clipboard are saved through the real save dialog as a CAD drawing (.dxf,
# converted to the Gauss–Krüger plane) and as KML (B L H), and each file is
# compared with what tessaro-cli writes from the same rows.
#
# usage: geodesy_window_files_end_to_end_test.sh PATH/TO/tessaro PATH/TO/tessaro-cli
# With TESSARO_SCREENSHOT_DIR set, a screenshot of each state is saved there.
set -euo pipefail

program=$1
cli=$2
wait_limit=90
screenshot_prefix=geodesy_files_
# shellcheck source-path=SCRIPTDIR source=end_to_end_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/end_to_end_common.sh"

start_display 1400x900
start_program "$program"

click 347 212 # 大地坐标
geodesy_shown() { xdotool search --onlyvisible --name '^大地坐标转换$'; }
wait_for "the geodetic window" geodesy_shown
window=$(geodesy_shown | head -n 1)
xdotool windowfocus --sync "$window" 2>/dev/null || true

windows_shown() { xdotool search --onlyvisible --pid "$tessaro_pid" 2>/dev/null | wc -l; }
more_windows_than() { (($(windows_shown) > $1)); }
windows_are() { (($(windows_shown) == $1)); }
choose() { # choose X Y KEY: opens the list at X Y, presses KEY and Return in it
    local before
    before=$(windows_shown)
    click "$1" "$2"
    wait_for "the list at $1 $2 to open" more_windows_than "$before"
    xdotool key "$3" Return
    wait_for "the list at $1 $2 to close" windows_are "$before"
}

{
    printf '点名\tB\tL\tH\r\n'
    printf 'P1\t30.5\t114.2\t25.3\r\nP2\t30.51\t114.21\t31.02\r\nP3\t30.61\t114.05\t40\r\n'
    printf 'P4\t30.7\t113.95\t18.25\r\nP5\t30.55\t114.48\t22\r\nP6\t30.42\t114.31\t27.5\r\n'
    printf 'P7\t30.38\t113.87\t35.125\r\nP8\t30.66\t114.62\t19.9\r\nP9\t30.49\t114.0\t21\r\n'
    printf 'P10\t30.58\t114.25\t26.75\r\n'
} >"$work/ten.tsv"
xclip -selection clipboard -i <"$work/ten.tsv"
wait_for "the clipboard" bash -c "xclip -o -selection clipboard | cmp -s - '$work/ten.tsv'"
click 100 542
xdotool key ctrl+v

# save_as PATH: 保存结果, the file's name typed into the save dialog, and the
# message that says where it went closed again.
save_as() {
    local before
    before=$(windows_shown)
    click 329 495 # 保存结果
    wait_for "the save dialog" more_windows_than "$before"
    # A dialog can be mapped before its name field takes the keyboard (a
    # slow build, a loaded machine): typing then goes nowhere. Give it the
    # focus and type the name again while no file has come.
    local dialog
    for _ in 1 2 3 4 5; do
        dialog=$(xdotool search --onlyvisible --name '^保存转换结果$' | head -n 1)
        xdotool windowfocus --sync "$dialog" 2>/dev/null || true
        xdotool key ctrl+a
        xdotool type --delay 5 -- "$1"
        xdotool key Return
        if deadline_wait 15 test -s "$1"; then
            break
        fi
    done
    wait_for "the saved file" test -s "$1"
    wait_for "the message after saving" more_windows_than "$before"
    screenshot "saved_$(basename "$1")"
    xdotool key Return
    wait_for "the message to close" windows_are "$before"
}

# The window's target starts as CGCS2000 高斯平面坐标 3°带 38.
save_as "$work/window.dxf"
# The same name in a folder of its own: the drawing's layer is named after it.
mkdir "$work/cli"
"$cli" convert --from cgcs2000:blh --to cgcs2000:gk3:38 "$work/ten.tsv" "$work/cli/window.dxf"
# The drawings' entities, without the header's date and handles.
entities() { sed -n '/^ENTITIES$/,/^ENDSEC$/p' "$1" | tr -d '\r'; }
check "the drawing as tessaro-cli writes it" "same" \
    "$(cmp -s <(entities "$work/window.dxf") <(entities "$work/cli/window.dxf") && echo same || echo different)"
# R12: a POINT entity for each point (no AcDbPoint subclass marker).
check "points in the drawing" 10 "$(entities "$work/window.dxf" | grep -c '^POINT$')"

# The target's form: 大地坐标 (B L H), the first in its list.
choose 724 78 Home
save_as "$work/window.kml"
# The KML read back by tessaro-cli gives the ten points.
"$cli" convert --from cgcs2000:blh --to cgcs2000:blh "$work/window.kml" "$work/back.csv"
awk -F '\t' 'NR > 1 { sub(/\r$/, ""); print $1 "," $2 "," $3 "," $4 }' "$work/ten.tsv" \
    >"$work/ten.csv"
same_points() { # same_points A B: names, B L to 1e-9°, H to 0.1 mm
    awk -F ',' 'NR == FNR { if ($1 != "点名" && $1 != "name") want[$1] = $2 " " $3 " " $4; next }
        $1 in want { split(want[$1], w, " "); seen++
            if ((w[1] - $2) ^ 2 > 1e-18 || (w[2] - $3) ^ 2 > 1e-18 || (w[3] - $4) ^ 2 > 1e-8) bad++ }
        END { print (seen == 10 && bad == 0) ? "same" : "different (" seen " seen, " bad + 0 " off)" }' \
        "$1" "$2"
}
check "the KML's points" "same" "$(same_points "$work/ten.csv" "$work/back.csv")"

finish
