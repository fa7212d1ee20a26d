#!/usr/bin/env bash
# The files points travel in, against text: a million points converted by
# tessaro-cli convert into .txt, .gpkg and .dxf (CGCS2000 B L H -> CGCS2000
# Gauss-Krueger 3-degree zone 38) and into .txt, .kml and .xlsx (the plane
# back to B L H), the same conversion each time, side by side in one run.
# Each run writes a new file (the output of the run before is removed and the
# file system synced first). Reports the median seconds, the peak memory and
# the size of each file.
#
#   bench/exchange.sh [POINTS]          (default 1000000)
#
# Environment: TESSARO_BUILD_DIR (default build/), RUNS (timed runs of each,
# taken in turns, default 3; the median counts).
set -euo pipefail
export LC_ALL=C

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TESSARO_BUILD_DIR:-$ROOT/build}"
POINTS="${1:-1000000}"
RUNS="${RUNS:-3}"

if ! command -v /usr/bin/time >/dev/null 2>&1; then
  echo "exchange.sh: needs /usr/bin/time (Debian time)" >&2
  exit 1
fi
if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target tessaro-cli >/dev/null
CLI="$BUILD/cli/tessaro-cli"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tessaro-exchange-bench-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# NAME,B,L,H,CODE with a header, the same points for the same count.
awk -v n="$POINTS" 'BEGIN { srand(7); print "name,B,L,H,code"
  for (i = 1; i <= n; i++)
    printf "P%d,%.9f,%.9f,%.3f,GNSS\n", i, 24 + 12 * rand(), 112.6 + 2.8 * rand(), 3000 * rand() }' \
  >"$WORK/points.csv"
"$CLI" convert --from cgcs2000:blh --to cgcs2000:gk3:38 "$WORK/points.csv" "$WORK/plane.csv"

FORWARD=(--from cgcs2000:blh --to cgcs2000:gk3:38)
BACK=(--from cgcs2000:gk3:38 --to cgcs2000:blh)
# name|arguments (INPUT and the extension of OUTPUT last)
CASES=(
  "blh -> gk3:38, .txt|${FORWARD[*]} $WORK/points.csv txt"
  "blh -> gk3:38, .gpkg|${FORWARD[*]} $WORK/points.csv gpkg"
  "blh -> gk3:38, .dxf|${FORWARD[*]} $WORK/points.csv dxf"
  "gk3:38 -> blh, .txt|${BACK[*]} $WORK/plane.csv txt"
  "gk3:38 -> blh, .kml|${BACK[*]} $WORK/plane.csv kml"
  "gk3:38 -> blh, .xlsx|${BACK[*]} $WORK/plane.csv xlsx"
)

# Runs case $1 once; prints seconds and peak kilobytes.
run_case() {
  local arguments="${CASES[$1]#*|}"
  local extension="${arguments##* }"
  # shellcheck disable=SC2086
  set -- ${arguments% *}
  rm -f "$WORK"/out.*
  sync -f "$WORK" 2>/dev/null || true
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -f '%M' -o "$WORK/memory" "$CLI" convert "$@" "$WORK/out.$extension" 2>/dev/null
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v m="$(tail -n 1 "$WORK/memory")" \
    -v b="$(du -cb "$WORK"/out.* | tail -n 1 | cut -f 1)" 'BEGIN { printf "%.3f %d %d\n", e - s, m, b }'
}

echo "exchange.sh: $POINTS points ($(stat -c %s "$WORK/points.csv") bytes of text), median of $RUNS runs" \
  "each, in turns, $(nproc) cores; load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
declare -A SECONDS_OF MEMORY_OF BYTES_OF
for ((r = 0; r < RUNS; r++)); do
  for ((c = 0; c < ${#CASES[@]}; c++)); do
    read -r s m b < <(run_case "$c")
    SECONDS_OF[$c]+="$s "
    MEMORY_OF[$c]=$m
    BYTES_OF[$c]=$b
  done
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{ t[NR] = $1 } END { printf "%.2f", t[int((NR + 1) / 2)] }'; }
printf '%-24s %9s %12s %14s %10s\n' "conversion" "seconds" "peak MiB" "file bytes" "x text"
for ((c = 0; c < ${#CASES[@]}; c++)); do
  base=$((c < 3 ? 0 : 3))
  m=$(median <<<"${SECONDS_OF[$c]}")
  t=$(median <<<"${SECONDS_OF[$base]}")
  printf '%-24s %9s %12s %14s %10s\n' "${CASES[$c]%%|*}" "$m" \
    "$(awk -v k="${MEMORY_OF[$c]}" 'BEGIN { printf "%.0f", k / 1024 }')" "${BYTES_OF[$c]}" \
    "$(awk -v a="$m" -v b="$t" 'BEGIN { printf "%.1f", a / b }')"
done
echo "load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
