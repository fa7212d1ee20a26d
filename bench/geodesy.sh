#!/usr/bin/env bash
# Geodetic file conversion speed: tessaro-cli convert against PROJ's cct on
# the same chain, CGCS2000 B L H -> seven parameters (coordinate frame) ->
# Xi'an 1980 Gauss-Krueger 3-degree zone 38, on a generated file of named
# points spread over the zone (B 18-54 degrees, L 112.5-115.5 degrees, H
# 0-3000 m). Each run writes a new file (the output of the run before is
# removed and the file system synced first, for both programs alike).
# Reports the medians side by side, their ratio, the peak memory
# of tessaro-cli at two file sizes, and how many points the two programs
# write differently at four decimals.
#
#   bench/geodesy.sh [POINTS]          (default 1000000)
#
# Environment: TESSARO_BUILD_DIR (default build/), RUNS (timed runs of each
# program, taken in turns, default 7; the median counts), BIG_POINTS
# (default 10000000: the size of the second memory measurement; 0 skips it),
# BASELINE_BUILD_DIR (a build of an earlier version: its tessaro-cli then runs
# in the same turns, and the two are compared).
set -euo pipefail
export LC_ALL=C

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/common.sh
source "$ROOT/bench/common.sh"
BUILD="${TESSARO_BUILD_DIR:-$ROOT/build}"
POINTS="${1:-1000000}"
RUNS="${RUNS:-7}"
BIG_POINTS="${BIG_POINTS:-10000000}"

for tool in cct /usr/bin/time; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "geodesy.sh: needs $tool (Debian proj-bin and time)" >&2
    exit 1
  fi
done
if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target tessaro-cli >/dev/null
CLI="$BUILD/cli/tessaro-cli"
BASELINE_CLI="${BASELINE_BUILD_DIR:+$BASELINE_BUILD_DIR/cli/tessaro-cli}"
if [ -n "$BASELINE_CLI" ] && [ ! -x "$BASELINE_CLI" ]; then
  echo "geodesy.sh: no tessaro-cli in BASELINE_BUILD_DIR ($BASELINE_CLI)" >&2
  exit 1
fi

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tessaro-geodesy-bench-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

SHIFT="7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2"
PIPELINE="+proj=pipeline +step +proj=axisswap +order=2,1
  +step +proj=unitconvert +xy_in=deg +xy_out=rad
  +step +proj=cart +a=6378137 +rf=298.257222101
  +step +proj=helmert +x=-15.4 +y=126.3 +z=95.2 +rx=0.3 +ry=-0.1 +rz=0.25 +s=-1.2
        +convention=coordinate_frame
  +step +inv +proj=cart +a=6378140 +rf=298.257
  +step +proj=tmerc +lon_0=114 +k=1 +x_0=38500000 +a=6378140 +rf=298.257
  +step +proj=axisswap +order=2,1"

# NAME B L H, one point a line, the same points for the same count.
generate() {
  awk -v n="$1" 'BEGIN { srand(7); for (i = 1; i <= n; i++)
    printf "P%d %.9f %.9f %.3f\n", i, 18 + 36 * rand(), 112.5 + 3 * rand(), 3000 * rand() }' >"$2"
}
generate "$POINTS" "$WORK/points.txt"
BYTES=$(stat -c %s "$WORK/points.txt")

tessaro() {
  "$CLI" convert --from cgcs2000:blh --to xa80:gk3:38 --shift "$SHIFT" "$WORK/points.txt" \
    "$WORK/tessaro.out"
}
baseline() {
  "$BASELINE_CLI" convert --from cgcs2000:blh --to xa80:gk3:38 --shift "$SHIFT" \
    "$WORK/points.txt" "$WORK/baseline.out"
}
# cct reads columns 2-4 (B L H; the fourth column, its time, is H again,
# which a transformation without rates ignores) and writes x y H t.
# shellcheck disable=SC2086
proj_cct() { cct -d 4 -c 2,3,4,4 -o "$WORK/cct.out" $PIPELINE "$WORK/points.txt"; }


echo "geodesy.sh: $POINTS points, $BYTES bytes, median of $RUNS runs each, in turns, $(nproc) cores"
echo "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
tessaro
proj_cct # warm-up
T_TESSARO=()
T_CCT=()
T_BASE=()
ROUND_RATIOS=()
BASELINE_RATIOS=()
# Each program writes a new file: the output of the run before is removed
# beforehand (freeing its blocks would otherwise count for the next run).
for ((i = 0; i < RUNS; i++)); do
  rm -f "$WORK/tessaro.out" "$WORK/cct.out"
  sync -f "$WORK" 2>/dev/null || true
  T_TESSARO+=("$(seconds tessaro)")
  rm -f "$WORK/tessaro.out" "$WORK/cct.out"
  sync -f "$WORK" 2>/dev/null || true
  T_CCT+=("$(seconds proj_cct)")
  ROUND_RATIOS+=("$(awk -v a="${T_CCT[i]}" -v b="${T_TESSARO[i]}" 'BEGIN { printf "%.2f", a / b }')")
  if [ -n "$BASELINE_CLI" ]; then
    rm -f "$WORK/baseline.out"
    sync -f "$WORK" 2>/dev/null || true
    T_BASE+=("$(seconds baseline)")
    BASELINE_RATIOS+=("$(awk -v a="${T_TESSARO[i]}" -v b="${T_BASE[i]}" 'BEGIN { printf "%.3f", a / b }')")
  fi
done
echo "load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
M_TESSARO=$(printf '%s\n' "${T_TESSARO[@]}" | median)
M_CCT=$(printf '%s\n' "${T_CCT[@]}" | median)
printf '%-40s %9s\n' "program" "seconds"
printf '%-40s %9s\n' "tessaro-cli convert (file -> file)" "$M_TESSARO"
printf '%-40s %9s\n' "cct (file -> file)" "$M_CCT"
echo "cct takes $(awk -v a="$M_CCT" -v b="$M_TESSARO" 'BEGIN { printf "%.1f", a / b }')x the time of tessaro-cli"
echo "round by round: median $(printf '%s\n' "${ROUND_RATIOS[@]}" | median | awk '{ printf "%.1f", $1 }')x" \
  "(from $(printf '%s\n' "${ROUND_RATIOS[@]}" | sort -g | head -n 1)x to $(printf '%s\n' "${ROUND_RATIOS[@]}" | sort -g | tail -n 1)x)"
if [ -n "$BASELINE_CLI" ]; then
  M_BASE=$(printf '%s\n' "${T_BASE[@]}" | median)
  printf '%-40s %9s\n' "baseline tessaro-cli (file -> file)" "$M_BASE"
  echo "this build over the baseline, round by round: median $(printf '%s\n' "${BASELINE_RATIOS[@]}" | median | awk '{ printf "%.3f", $1 }')" \
    "(from $(printf '%s\n' "${BASELINE_RATIOS[@]}" | sort -g | head -n 1) to $(printf '%s\n' "${BASELINE_RATIOS[@]}" | sort -g | tail -n 1); below 1 is faster)"
  tessaro
  baseline
  cmp -s "$WORK/tessaro.out" "$WORK/baseline.out" &&
    echo "this build and the baseline write the same bytes" ||
    echo "this build and the baseline write different bytes"
fi

# The results at four decimals: x, y and H of every point.
tessaro
proj_cct
awk 'NR == FNR { want[FNR] = $1 " " $2 " " $3; next }
     { if ($2 " " $3 " " $4 != want[FNR]) { differ++; if (shown++ < 3) print "  differs: " $0 " / cct " want[FNR] } }
     END { printf "points written differently from cct at four decimals: %d of %d\n", differ, FNR }' \
  "$WORK/cct.out" "$WORK/tessaro.out"

echo "peak RSS of tessaro-cli convert, $POINTS points: $(peak_kib "$CLI" convert \
  --from cgcs2000:blh --to xa80:gk3:38 --shift "$SHIFT" "$WORK/points.txt" "$WORK/tessaro.out") KiB"
if [ "$BIG_POINTS" -gt 0 ]; then
  generate "$BIG_POINTS" "$WORK/big.txt"
  echo "peak RSS of tessaro-cli convert, $BIG_POINTS points: $(peak_kib "$CLI" convert \
    --from cgcs2000:blh --to xa80:gk3:38 --shift "$SHIFT" "$WORK/big.txt" "$WORK/big.out") KiB"
fi
