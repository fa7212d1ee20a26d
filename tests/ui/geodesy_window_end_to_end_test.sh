#!/usr/bin/env bash
# The geodetic conversion window of the real program on a virtual X display,
# used the way a new user does: open "大地坐标转换" from the home page, pick
# 西安80 3°带 38 as the target and type a seven-parameter set, paste ten
# CGCS2000 B L H rows from the clipboard, copy the result table back and
# compare it with the geodesy library's own file conversion of the same rows
# (the helper). Then paste 100 000 rows and compare the whole copied table once more.
#
# usage: geodesy_window_end_to_end_test.sh PATH/TO/tessaro PATH/TO/geodesy_convert_helper
# With TESSARO_SCREENSHOT_DIR set, a screenshot of each state is saved there.
# The display, the program, the waits and the checks: end_to_end_common.sh.
set -euo pipefail

program=$1
helper=$2
wait_limit=90
screenshot_prefix=geodesy_
# shellcheck source-path=SCRIPTDIR source=end_to_end_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/end_to_end_common.sh"

start_display 1400x900
start_program "$program"

screenshot home
click 347 212 # 大地坐标
geodesy_shown() { xdotool search --onlyvisible --name '^大地坐标转换$'; }
wait_for "the geodetic window" geodesy_shown
window=$(geodesy_shown | head -n 1)
xdotool windowfocus --sync "$window" 2>/dev/null || true
screenshot empty

# A drop-down list's items open in a window of their own: keys go to it
# only once it is shown.
windows_shown() { xdotool search --onlyvisible --pid "$tessaro_pid" 2>/dev/null | wc -l; }
more_windows_than() { (($(windows_shown) > $1)); }
windows_are() { (($(windows_shown) == $1)); }
# choose X Y KEY: opens the list at X Y, presses KEY and Return in it.
choose() {
    local before
    before=$(windows_shown)
    click "$1" "$2"
    wait_for "the list at $1 $2 to open" more_windows_than "$before"
    xdotool key "$3" Return
    wait_for "the list at $1 $2 to close" windows_are "$before"
}

# Target: 西安80 (one above CGCS2000 in the list); 高斯平面坐标 3°带 38 is
# where the window starts.
choose 724 50 Up
# 七参数 (one below 无), then the seven values, Tab from field to field.
shift_text="7p:-15.415,157.025,94.74,0.312,-0.1,0.25,-1.2,cf"
choose 102 324 Down
click 270 324
for value in -15.415 157.025 94.74 0.312 -0.1 0.25 -1.2; do
    xdotool key ctrl+a
    xdotool type --delay 5 -- "$value"
    xdotool key Tab
done

# Ten rows from a spreadsheet: a header, tabs, CR LF.
{
    printf '点名\tB\tL\tH\r\n'
    printf 'P1\t30.5\t114.2\t25.3\r\nP2\t30°30′30.5″\t114°20′10″\t31.02\r\n'
    printf 'P3\t30.61\t114.05\t40\r\nP4\t30.7\t113.95\t18.25\r\nP5\t30.55\t114.48\t22\r\n'
    printf 'P6\t30.42\t114.31\t27.5\r\nP7\t30.38\t113.87\t35.125\r\nP8\t30.66\t114.62\t19.9\r\n'
    printf 'P9\t30.49\t114.0\t21\r\nP10\t30.58\t114.25\t26.75\r\n'
} >"$work/ten.tsv"
# The expected table: the library's conversion, with the window's header.
expected() { # expected INPUT OUTPUT
    {
        printf '点名\tx\ty\tH\n'
        "$helper" cgcs2000:blh xa80:gk3:38 "$shift_text" <"$1" | tr -d '\r' | grep -v '^点名'
    } >"$2"
}
expected "$work/ten.tsv" "$work/ten.expected"

# put_on_clipboard FILE: the clipboard holds FILE (xclip serves it).
put_on_clipboard() {
    xclip -selection clipboard -i <"$1"
    wait_for "the clipboard" bash -c "xclip -o -selection clipboard | cmp -s - '$1'"
}
# copied_is FILE: presses 复制结果 and compares the clipboard with FILE. While
# a conversion runs the button does nothing, so this waits for the result.
copied_is() {
    click 148 495
    xclip -o -selection clipboard 2>/dev/null >"$work/copied" || return 1
    printf '\n' >>"$work/copied" # the clipboard text ends with LF; $(…) strips it
    cmp -s <(sed -e '$ { /^$/ d }' "$work/copied") "$1"
}

put_on_clipboard "$work/ten.tsv"
click 100 542
xdotool key ctrl+v
wait_for "the ten converted rows on the clipboard" copied_is "$work/ten.expected" || true
check "ten rows as the library converts them" "same" \
    "$(copied_is "$work/ten.expected" && echo same || echo different)"
screenshot ten

# 100 000 rows: pasted, then the whole table copied once converted and
# compared.
awk 'BEGIN { for (i = 0; i < 100000; ++i)
    printf "Q%d\t30.%03d\t114.%03d\t%d\r\n", i, i % 997, i % 991, i % 50 }' >"$work/big.tsv"
expected "$work/big.tsv" "$work/big.expected"
{ head -n 11 "$work/ten.expected"; tail -n +2 "$work/big.expected"; } >"$work/all.expected"
put_on_clipboard "$work/big.tsv"
click 100 542
xdotool key ctrl+v
screenshot big_converting
wait_for "110 000 converted rows on the clipboard" copied_is "$work/all.expected" || true
check "110 000 rows as the library converts them" "same" \
    "$(copied_is "$work/all.expected" && echo same || echo different)"
screenshot big

finish
