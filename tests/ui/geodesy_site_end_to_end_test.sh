#!/usr/bin/env bash
# The site tab of the geodetic window in the real program on a virtual X
# display: nine common points of a site pasted from the clipboard, the
# central meridian typed, solved and saved into a parameter file through the
# window's own dialogs, then used for conversion: ten CGCS2000 B L H rows
# pasted and converted onto the site's grid, and those rows converted back,
# each table compared with tessaro-cli's conversion through the saved site.
#
# usage: geodesy_site_end_to_end_test.sh PATH/TO/tessaro PATH/TO/tessaro-cli
# With TESSARO_SCREENSHOT_DIR set, a screenshot of each state is saved there.
# The display, the program, the waits and the checks: end_to_end_common.sh.
set -euo pipefail

program=$1
cli=$2
wait_limit=90
screenshot_prefix=geodesy_site_
# shellcheck source-path=SCRIPTDIR source=end_to_end_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/end_to_end_common.sh"

# The common points: B L h on a grid around 30.5°, 114.3°, projected by the
# command line on the plane of central meridian 114°, then taken through a
# known similarity and height anomaly, with a few millimetres of noise.
awk 'BEGIN { OFS = "\t"; n = 0
    for (i = 0; i < 3; ++i) for (j = 0; j < 3; ++j)
        printf "K%d\t%.9f\t%.9f\t%.3f\n", ++n, 30.45 + 0.05 * i + 0.003 * j,
               114.25 + 0.05 * j - 0.002 * i, 30 + 4 * i + 3 * j }' >"$work/site_blh.tsv"
"$cli" convert --from cgcs2000:blh --to cgcs2000:gk:114 "$work/site_blh.tsv" "$work/site_plane.tsv"
{
    printf '点名\tB\tL\th\tx\ty\tH\n'
    paste "$work/site_blh.tsv" "$work/site_plane.tsv" | tr -d '\r' | awk -F'\t' '{
        c = 0.99998632; d = 0.00523601; noise = ((NR * 7) % 5 - 2) / 1000
        x = -3365123.4567 + c * $6 + d * $7 + noise
        y = -412345.678 + c * $7 - d * $6 - noise
        printf "%s\t%s\t%s\t%s\t%.4f\t%.4f\t%.4f\n", $1, $2, $3, $4, x, y, $4 + 10.25 + noise }'
} >"$work/site.tsv"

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
# put_on_clipboard FILE: the clipboard holds FILE (xclip serves it).
put_on_clipboard() {
    xclip -selection clipboard -i <"$1"
    wait_for "the clipboard" bash -c "xclip -o -selection clipboard | cmp -s - '$1'"
}

click 245 263 # the tab 点校正
click 330 295 # 中央子午线
xdotool key ctrl+a
xdotool type --delay 5 -- 114
xdotool key Tab
put_on_clipboard "$work/site.tsv"
click 60 324 # 粘贴公共点
click 405 324 # 解　算
screenshot solved

# 保存到参数文件…: the file dialog, then the name, then the box saying where.
params="$work/site.ini"
visible_ids() { xdotool search --onlyvisible --pid "$tessaro_pid" 2>/dev/null | sort; }
shown=$(windows_shown)
visible_ids >"$work/before"
click 610 324
wait_for "the file dialog" more_windows_than "$shown"
dialog=$(visible_ids | comm -13 "$work/before" - | head -n 1)
# A dialog can be mapped before its name field takes the keyboard (a slow
# build, a loaded machine): typing then goes nowhere. Give it the focus and
# type the name again while it stays open.
dialog_gone() { ! visible_ids | grep -qx "$dialog"; }
for _ in 1 2 3 4 5; do
    xdotool windowfocus --sync "$dialog" 2>/dev/null || true
    xdotool key ctrl+a
    xdotool type --delay 5 -- "$params"
    xdotool key Return
    if deadline_wait 15 dialog_gone; then
        break
    fi
done
# The name box comes as the file dialog goes: keys go to it once the file
# dialog is gone and it is shown.
wait_for "the file dialog to close" dialog_gone
wait_for "the name box" more_windows_than "$shown"
type_name() { xdotool key ctrl+a; xdotool type --delay 5 -- SITE1; xdotool key Return; }
type_name
saved() { grep -q '点校正 SITE1' "$params" 2>/dev/null; }
wait_for "the site in the parameter file" saved
wait_for "the box saying where" more_windows_than "$shown"
xdotool key Return
wait_for "the box to close" windows_are "$shown"

# 用于坐标转换: the conversion tab, CGCS2000 B L H to the site's grid.
click 485 324
printf '点名\tB\tL\tH\r\n' >"$work/ten.tsv"
awk 'BEGIN { for (i = 1; i <= 10; ++i)
    printf "P%d\t%.6f\t%.6f\t%.3f\r\n", i, 30.44 + 0.012 * i, 114.24 + 0.011 * (i % 7), 20 + i }' \
    >>"$work/ten.tsv"
# expected FROM TO INPUT OUTPUT: the command line's conversion with the
# window's header.
expected() {
    {
        printf '点名\t%s\n' "$5"
        tail -n +2 "$3" | tr -d '\r' >"$work/input.tsv"
        "$cli" convert --from "$1" --to "$2" --params "$params" "$work/input.tsv" "$work/out.tsv"
        tr -d '\r' <"$work/out.tsv"
    } >"$4"
}
expected cgcs2000:blh local:SITE1 "$work/ten.tsv" "$work/ten.expected" $'x\ty\tH'
# copied_is FILE: presses 复制结果 and compares the clipboard with FILE.
copied_is() {
    click 148 495
    xclip -o -selection clipboard 2>/dev/null >"$work/copied" || return 1
    printf '\n' >>"$work/copied"
    cmp -s <(sed -e '$ { /^$/ d }' "$work/copied") "$1"
}
put_on_clipboard "$work/ten.tsv"
click 100 542
xdotool key ctrl+v
wait_for "ten rows on the site's grid on the clipboard" copied_is "$work/ten.expected" || true
check "ten rows onto the site's grid as the command line converts them" "same" \
    "$(copied_is "$work/ten.expected" && echo same || echo different)"
screenshot to_grid

# And back: ⇄, the table emptied (rows selected whole are removed), the
# grid's rows pasted.
cp "$work/ten.expected" "$work/local.tsv"
expected local:SITE1 cgcs2000:blh "$work/local.tsv" "$work/back.expected" $'B\tL\tH'
click 589 112 # ⇄
click 100 542
xdotool key ctrl+a Delete
put_on_clipboard "$work/local.tsv"
click 100 542
xdotool key ctrl+v
wait_for "the ten rows back on the clipboard" copied_is "$work/back.expected" || true
check "the rows back from the site's grid as the command line converts them" "same" \
    "$(copied_is "$work/back.expected" && echo same || echo different)"
screenshot back

finish
