#!/usr/bin/env bash
# The files points travel in, against text and against GDAL's own ogr2ogr:
# POINTS points converted by tessaro-cli convert into every format
# (CGCS2000 B L H -> CGCS2000 Gauss-Krueger 3-degree zone 38 for the plane
# formats; the plane back to B L H for KML and a geodetic .txt), and the same
# points, already converted, copied by ogr2ogr from a CSV into the same format,
# side by side in one run. Each run writes a new file (the output of the run
# before is removed and the file system synced first). Reports the median
# seconds, the ratio to ogr2ogr, the peak memory of both and the size of each
# file.
#
#   bench/exchange.sh [POINTS]          (default 1000000)
#
# Environment: TESSARO_BUILD_DIR (default build/), RUNS (timed runs of each,
# taken in turns, default 3; the median counts), FORMATS (default all).
set -euo pipefail
export LC_ALL=C

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TESSARO_BUILD_DIR:-$ROOT/build}"
POINTS="${1:-1000000}"
RUNS="${RUNS:-3}"
FORMATS="${FORMATS:-txt csv dat xlsx kml dxf gpkg shp geojson}"

for tool in /usr/bin/time ogr2ogr; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "exchange.sh: needs $tool (Debian time, gdal-bin)" >&2
    exit 1
  fi
done
if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target tessaro-cli tessaro_gdal >/dev/null
CLI="$BUILD/cli/tessaro-cli"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tessaro-exchange-bench-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# NAME,B,L,H,CODE with a header, the same points for the same count.
awk -v n="$POINTS" 'BEGIN { srand(7); print "name,B,L,H,code"
  for (i = 1; i <= n; i++)
    printf "P%d,%.9f,%.9f,%.3f,GNSS\n", i, 24 + 12 * rand(), 112.6 + 2.8 * rand(), 3000 * rand() }' \
  >"$WORK/points.csv"
"$CLI" convert --from cgcs2000:blh --to cgcs2000:gk3:38 "$WORK/points.csv" "$WORK/plane.csv"
# ogr2ogr's inputs: the converted points as CSV with their columns named for
# its CSV driver (x east, y north, z height).
awk -F, 'NR == 1 { print "name,north,east,h,code"; next } { print }' "$WORK/plane.csv" >"$WORK/ogr_plane.csv"
awk -F, 'NR == 1 { print "name,lat,lon,h,code"; next } { print }' "$WORK/points.csv" >"$WORK/ogr_blh.csv"

FORWARD="--from cgcs2000:blh --to cgcs2000:gk3:38 $WORK/points.csv"
BACK="--from cgcs2000:gk3:38 --to cgcs2000:blh $WORK/plane.csv"
PLANE_OO="-oo X_POSSIBLE_NAMES=east -oo Y_POSSIBLE_NAMES=north -oo Z_POSSIBLE_NAMES=h -a_srs EPSG:4526"
BLH_OO="-oo X_POSSIBLE_NAMES=lon -oo Y_POSSIBLE_NAMES=lat -oo Z_POSSIBLE_NAMES=h -a_srs EPSG:4490"
# Tables without geometry (CSV, XLSX) keep the coordinate columns; the
# others carry them in the geometry alone.
keep_of() {
  case "$1" in
    csv | xlsx) echo "-oo KEEP_GEOM_COLUMNS=YES" ;;
    *) echo "-oo KEEP_GEOM_COLUMNS=NO" ;;
  esac
}

# Per format: the driver of ogr2ogr (none: no counterpart).
driver_of() {
  case "$1" in
    txt) echo "" ;;
    csv) echo CSV ;;
    dat) echo "" ;;
    xlsx) echo XLSX ;;
    kml) echo KML ;;
    dxf) echo DXF ;;
    gpkg) echo GPKG ;;
    shp) echo "ESRI Shapefile" ;;
    geojson) echo GeoJSON ;;
  esac
}

# Runs "tessaro FORMAT" or "ogr2ogr FORMAT" once; prints seconds and peak KiB
# and bytes.
run_case() {
  local tool="$1" format="$2" start end
  rm -rf "$WORK"/out.* "$WORK"/out
  sync -f "$WORK" 2>/dev/null || true
  start=$EPOCHREALTIME
  if [ "$tool" = tessaro ]; then
    local arguments="$FORWARD"
    [ "$format" = kml ] && arguments="$BACK"
    # shellcheck disable=SC2086
    /usr/bin/time -f '%M' -o "$WORK/memory" "$CLI" convert $arguments "$WORK/out.$format" >/dev/null 2>&1
  else
    local input="$WORK/ogr_plane.csv" options="$PLANE_OO"
    [ "$format" = kml ] && input="$WORK/ogr_blh.csv" options="$BLH_OO"
    # shellcheck disable=SC2086
    /usr/bin/time -f '%M' -o "$WORK/memory" ogr2ogr -f "$(driver_of "$format")" $options $(keep_of "$format") \
      "$WORK/out.$format" "$input" >/dev/null 2>&1
  fi
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" -v m="$(tail -n 1 "$WORK/memory")" \
    -v b="$(du -cb "$WORK"/out.* | tail -n 1 | cut -f 1)" 'BEGIN { printf "%.3f %d %d\n", e - s, m, b }'
}

echo "exchange.sh: $POINTS points ($(stat -c %s "$WORK/points.csv") bytes of text), median of $RUNS runs" \
  "each, in turns, $(nproc) cores; $(ogr2ogr --version); load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
declare -A SECONDS_OF MEMORY_OF BYTES_OF
for ((r = 0; r < RUNS; r++)); do
  for format in $FORMATS; do
    for tool in tessaro ogr2ogr; do
      [ "$tool" = ogr2ogr ] && [ -z "$(driver_of "$format")" ] && continue
      read -r s m b < <(run_case "$tool" "$format")
      SECONDS_OF[$tool.$format]+="$s "
      MEMORY_OF[$tool.$format]=$m
      BYTES_OF[$tool.$format]=$b
    done
  done
done
median() { tr ' ' '\n' | grep . | sort -g | awk '{ t[NR] = $1 } END { printf "%.2f", t[int((NR + 1) / 2)] }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
printf '%-8s %10s %10s %8s %10s %10s %14s %14s\n' format "tessaro s" "ogr2ogr s" ratio \
  "tessaro MiB" "ogr MiB" "tessaro bytes" "ogr bytes"
for format in $FORMATS; do
  t=$(median <<<"${SECONDS_OF[tessaro.$format]}")
  if [ -n "${SECONDS_OF[ogr2ogr.$format]:-}" ]; then
    o=$(median <<<"${SECONDS_OF[ogr2ogr.$format]}")
    ratio=$(awk -v a="$t" -v b="$o" 'BEGIN { printf "%.2f", a / b }')
    printf '%-8s %10s %10s %8s %10s %10s %14s %14s\n' "$format" "$t" "$o" "$ratio" \
      "$(mib "${MEMORY_OF[tessaro.$format]}")" "$(mib "${MEMORY_OF[ogr2ogr.$format]}")" \
      "${BYTES_OF[tessaro.$format]}" "${BYTES_OF[ogr2ogr.$format]}"
  else
    printf '%-8s %10s %10s %8s %10s %10s %14s %14s\n' "$format" "$t" - - \
      "$(mib "${MEMORY_OF[tessaro.$format]}")" - "${BYTES_OF[tessaro.$format]}" -
  fi
done
echo "load average after: $(cut -d ' ' -f 1-3 /proc/loadavg)"
