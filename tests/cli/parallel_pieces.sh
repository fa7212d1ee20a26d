#!/usr/bin/env bash
# A geodetic file converted in pieces of 4 MiB by GNU parallel on two jobs
# (parallel --pipe --keep-order -j2, the command of the README's "Many
# machines") gives the same bytes as one run over the whole file. Every
# piece after the first is converted with --no-header: its first line is a
# point, never a header.
#
#   tests/cli/parallel_pieces.sh TESSARO_CLI [POINTS]   (default 300000)
set -euo pipefail
export LC_ALL=C
CLI="${1:?usage: parallel_pieces.sh TESSARO_CLI [POINTS]}"
POINTS="${2:-300000}"
command -v parallel >/dev/null 2>&1 || { echo "parallel_pieces.sh: needs GNU parallel" >&2; exit 77; }

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tessaro-parallel-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# A header, a comment, UTF-8 names, mixed line ends, points without a
# height and later columns: about 14 MiB for the default count.
awk -v n="$POINTS" 'BEGIN {
  srand(11); print "点名,B,L,H,备注"; print "# surveyed in spring"
  for (i = 1; i <= n; i++) {
    b = 18 + 36 * rand(); l = 112.5 + 3 * rand(); h = 3000 * rand()
    end = (i % 7 == 0) ? "\r\n" : "\n"
    if (i % 13 == 0) printf "控制点%d,%.9f,%.9f%s", i, b, l, end
    else printf "P%d,%.9f,%.9f,%.4f,GNSS %d%s", i, b, l, h, i % 5, end
  }
}' >"$WORK/points.csv"

CONVERT=(convert --from cgcs2000:blh --to xa80:gk3:38 --shift 7p:-15.4,126.3,95.2,0.3,-0.1,0.25,-1.2)
"$CLI" "${CONVERT[@]}" "$WORK/points.csv" "$WORK/one.csv" 2>/dev/null

parallel --pipe --keep-order -j2 --block 4M \
  "$(printf '%q ' "$CLI" "${CONVERT[@]}")"'$( [ {#} -gt 1 ] && echo --no-header ) - - 2>/dev/null' \
  <"$WORK/points.csv" >"$WORK/pieces.csv"

pieces=$(( ($(stat -c %s "$WORK/points.csv") + 4194303) / 4194304 ))
if ! cmp -s "$WORK/one.csv" "$WORK/pieces.csv"; then
  echo "pieces differ from one run: $(cmp "$WORK/one.csv" "$WORK/pieces.csv" || true)" >&2
  exit 1
fi
echo "$POINTS points in about $pieces pieces of 4 MiB: the same $(stat -c %s "$WORK/one.csv") bytes as one run"
