#!/usr/bin/env bash
# The cost of a site's local grid: tessaro-cli convert of CGCS2000 B L H
# to local:NAME (Gauss–Krüger projection, four plane parameters, a quadratic
# height surface) against the same file converted to the site's plane alone
# (the plain Gauss–Krüger conversion), in turns on one generated file of
# named points over the site. Reports the medians side by side, the ratio
# round by round, and the peak memory of the site conversion at two file
# sizes.
#
#   bench/site.sh [POINTS]          (default 1000000)
#
# Environment: TESSARO_BUILD_DIR (default build/), RUNS (timed runs of each,
# default 7; the median counts), BIG_POINTS (default 5000000: the size of the
# second memory measurement; 0 skips it).
set -euo pipefail
export LC_ALL=C

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/common.sh
source "$ROOT/bench/common.sh"
BUILD="${TESSARO_BUILD_DIR:-$ROOT/build}"
POINTS="${1:-1000000}"
RUNS="${RUNS:-7}"
BIG_POINTS="${BIG_POINTS:-5000000}"

if ! command -v /usr/bin/time >/dev/null 2>&1; then
  echo "site.sh: needs /usr/bin/time (Debian time)" >&2
  exit 1
fi
if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target tessaro-cli >/dev/null
CLI="$BUILD/cli/tessaro-cli"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tessaro-site-bench-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
PLANE="cgcs2000:gk:114"

# The site: nine GNSS points over 20 km, their plane coordinates taken
# through a known similarity and height anomaly, solved and saved.
awk 'BEGIN { srand(3); for (i = 0; i < 9; i++)
  printf "K%d %.9f %.9f %.3f\n", i + 1, 30.4 + 0.1 * int(i / 3) + 0.01 * rand(),
    114.2 + 0.1 * (i % 3) + 0.01 * rand(), 20 + 10 * rand() }' >"$WORK/gnss.txt"
"$CLI" convert --from cgcs2000:blh --to "$PLANE" "$WORK/gnss.txt" "$WORK/plane.txt"
paste -d ' ' "$WORK/gnss.txt" "$WORK/plane.txt" | awk '{
  c = 1.0000123 * 0.99998629; d = 1.0000123 * 0.005236
  x = -3365123.4567 + c * $6 + d * $7; y = -412345.678 + c * $7 - d * $6
  u = ($6 - 3375000) / 1000; v = ($7 - 528000) / 1000
  printf "%s %s %s %s %.4f %.4f %.4f\n", $1, $2, $3, $4, x, y, $8 + 10.25 - 0.031 * u + 0.022 * v - 0.0011 * u * u }' \
  >"$WORK/site.txt"
"$CLI" calibrate --from cgcs2000:blh --to local --plane "$PLANE" --save "$WORK/site.pcs" \
  --name BENCH "$WORK/site.txt" | grep -E "σ₀|注意" || true

# NAME B L H over the site and around it, the same points for the same count.
generate() {
  awk -v n="$1" 'BEGIN { srand(7); for (i = 1; i <= n; i++)
    printf "P%d %.9f %.9f %.3f\n", i, 30.3 + 0.4 * rand(), 114.1 + 0.4 * rand(), 100 * rand() }' >"$2"
}
generate "$POINTS" "$WORK/points.txt"
BYTES=$(stat -c %s "$WORK/points.txt")

to_site() {
  "$CLI" convert --from cgcs2000:blh --to local:BENCH --params "$WORK/site.pcs" "$1" "$WORK/site.out"
}
to_plane() { "$CLI" convert --from cgcs2000:blh --to "$PLANE" "$1" "$WORK/plane.out"; }


echo "site.sh: $POINTS points, $BYTES bytes, median of $RUNS runs each, in turns, $(nproc) cores"
echo "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
to_site "$WORK/points.txt"
to_plane "$WORK/points.txt" # warm-up
T_SITE=()
T_PLANE=()
RATIOS=()
for ((i = 0; i < RUNS; i++)); do
  rm -f "$WORK/site.out" "$WORK/plane.out"
  sync -f "$WORK" 2>/dev/null || true
  T_PLANE+=("$(seconds to_plane "$WORK/points.txt")")
  rm -f "$WORK/site.out" "$WORK/plane.out"
  sync -f "$WORK" 2>/dev/null || true
  T_SITE+=("$(seconds to_site "$WORK/points.txt")")
  RATIOS+=("$(awk -v a="${T_SITE[i]}" -v b="${T_PLANE[i]}" 'BEGIN { printf "%.3f", a / b }')")
done
echo "load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
M_SITE=$(printf '%s\n' "${T_SITE[@]}" | median)
M_PLANE=$(printf '%s\n' "${T_PLANE[@]}" | median)
printf '%-48s %9s\n' "conversion (file -> file)" "seconds"
printf '%-48s %9s\n' "cgcs2000:blh -> $PLANE" "$M_PLANE"
printf '%-48s %9s\n' "cgcs2000:blh -> local:BENCH" "$M_SITE"
echo "the site over the plane alone: $(awk -v a="$M_SITE" -v b="$M_PLANE" 'BEGIN { printf "%.3f", a / b }') (medians);" \
  "round by round median $(printf '%s\n' "${RATIOS[@]}" | median | awk '{ printf "%.3f", $1 }')" \
  "(from $(printf '%s\n' "${RATIOS[@]}" | sort -g | head -n 1) to $(printf '%s\n' "${RATIOS[@]}" | sort -g | tail -n 1))"

SITE_ARGS=(convert --from cgcs2000:blh --to local:BENCH --params "$WORK/site.pcs")
echo "peak RSS, $POINTS points:" \
  "plane $(peak_kib "$CLI" convert --from cgcs2000:blh --to "$PLANE" "$WORK/points.txt" "$WORK/plane.out") KiB," \
  "site $(peak_kib "$CLI" "${SITE_ARGS[@]}" "$WORK/points.txt" "$WORK/site.out") KiB"
if [ "$BIG_POINTS" -gt 0 ]; then
  generate "$BIG_POINTS" "$WORK/big.txt"
  echo "peak RSS, $BIG_POINTS points: site $(peak_kib "$CLI" "${SITE_ARGS[@]}" "$WORK/big.txt" "$WORK/big.out") KiB"
fi
