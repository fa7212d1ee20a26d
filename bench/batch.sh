#!/usr/bin/env bash
# Batch conversion speed: tessaro-cli convert against PROJ's cct applying the
# same four-parameter transformation, and against cat (the I/O floor), on
# generated files of realistic coordinates.
#
#   bench/batch.sh [POINTS]          (default 1000000)
#
# Environment: TESSARO_BUILD_DIR (default build/), RUNS (timed runs of each
# command, default 7; the median counts), BIG_POINTS (default 10000000: the
# size of the second memory measurement; 0 skips it), BASELINE_BUILD_DIR (a
# build of an earlier version, say of the commit before a change: its
# tessaro-cli then runs in the same turns, and the two are compared).
set -euo pipefail
# Decimal points in every time, whatever the user's locale.
export LC_ALL=C

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=bench/common.sh
source "$ROOT/bench/common.sh"
BUILD="${TESSARO_BUILD_DIR:-$ROOT/build}"
POINTS="${1:-1000000}"
RUNS="${RUNS:-7}"
BIG_POINTS="${BIG_POINTS:-10000000}"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  else
    sudo "$@"
  fi
}

if ! command -v cct >/dev/null 2>&1; then
  echo "batch.sh: installing proj-bin for cct"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends proj-bin
fi
if [ ! -x /usr/bin/time ]; then
  echo "batch.sh: installing time for the memory measurement"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends time
fi

if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target tessaro-cli batch_bench_data batch_run_bench >/dev/null
# The window's own run, where the build has the window.
cmake --build "$BUILD" --target window_batch_bench >/dev/null 2>&1 || true
CLI="$BUILD/cli/tessaro-cli"
BASELINE_CLI="${BASELINE_BUILD_DIR:+$BASELINE_BUILD_DIR/cli/tessaro-cli}"
if [ -n "$BASELINE_CLI" ] && [ ! -x "$BASELINE_CLI" ]; then
  echo "batch.sh: no tessaro-cli in BASELINE_BUILD_DIR ($BASELINE_CLI)" >&2
  exit 1
fi
GEN="$BUILD/bench/batch_bench_data"
RUN="$BUILD/bench/batch_run_bench"

WORK="$(mktemp -d "${TMPDIR:-/tmp}/tessaro-bench-XXXXXX")"
trap 'rm -rf "$WORK"' EXIT

# The default "54-CJ" set; cct's affine: X = xoff + s11 x + s12 y, Y = yoff + s21 x + s22 y.
A=-2531725.21758066
B=-374003.204136417
C=0.999913689648979
D=0.00489015739401732

"$GEN" "$POINTS" prn "$WORK/points.prn"
"$GEN" "$POINTS" csv "$WORK/points.csv"
BYTES=$(stat -c %s "$WORK/points.prn")

# Wall time in seconds of one run of a command. The outputs of the run
# before are removed first (untimed), so that every run writes a new file.
seconds_of() {
  local start end
  rm -f "$WORK"/*.out "$WORK"/out.* "$WORK"/stdout.*
  # Bash's own clock: no process is started to read it, so nothing but
  # the command is timed.
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }'
}

tessaro_prn() { "$CLI" convert --from 54 --to CJ "$WORK/points.prn" "$WORK/out.prn"; }
tessaro_csv() { "$CLI" convert --from 54 --to CJ "$WORK/points.csv" "$WORK/out.csv"; }
tessaro_stdout() { "$CLI" convert --from 54 --to CJ "$WORK/points.prn" >"$WORK/stdout.prn"; }
baseline_prn() { "$BASELINE_CLI" convert --from 54 --to CJ "$WORK/points.prn" "$WORK/out.prn"; }
cct_prn() {
  cct -d 4 -z 0 -t 0 -c 2,3 -o "$WORK/cct.out" \
    +proj=affine +xoff=$A +yoff=$B +s11=$C +s12=$D +s21=-$D +s22=$C "$WORK/points.prn"
}
cat_prn() { cat "$WORK/points.prn" >"$WORK/cat.out"; }

echo "batch.sh: $POINTS points, $BYTES bytes a file, median of $RUNS runs in turns, $(nproc) cores"
# The machine may be shared: other work running skews every time below.
echo "load average before: $(cut -d ' ' -f 1-3 /proc/loadavg)"
# The commands in turns, RUNS rounds after a warm-up round: a stretch of
# time in which the machine is slower (it may be shared) falls on all of
# them alike, and each round gives its own ratio of cct to tessaro-cli.
COMMANDS=(tessaro_prn tessaro_csv tessaro_stdout cct_prn cat_prn)
if [ -n "$BASELINE_CLI" ]; then
  COMMANDS+=(baseline_prn)
fi
declare -A TIMES
ROUND_RATIOS=()
BASELINE_RATIOS=()
for ((i = 0; i <= RUNS; i++)); do
  declare -A ROUND=()
  for command in "${COMMANDS[@]}"; do
    ROUND[$command]=$(seconds_of "$command")
    if [ "$i" -gt 0 ]; then
      TIMES[$command]+="${ROUND[$command]} "
    fi
  done
  if [ "$i" -gt 0 ]; then
    ROUND_RATIOS+=("$(awk -v a="${ROUND[cct_prn]}" -v b="${ROUND[tessaro_prn]}" 'BEGIN { printf "%.2f", a / b }')")
    if [ -n "$BASELINE_CLI" ]; then
      BASELINE_RATIOS+=("$(awk -v a="${ROUND[tessaro_prn]}" -v b="${ROUND[baseline_prn]}" 'BEGIN { printf "%.3f", a / b }')")
    fi
  fi
done
median_of() { tr ' ' '\n' <<<"${TIMES[$1]}" | grep . | median; }
T_PRN=$(median_of tessaro_prn)
T_CSV=$(median_of tessaro_csv)
T_OUT=$(median_of tessaro_stdout)
T_CCT=$(median_of cct_prn)
T_CAT=$(median_of cat_prn)

# The two programs agree: the first converted point of each.
tessaro_prn
cct_prn
echo "first point: tessaro-cli '$(head -c 40 "$WORK/out.prn" | head -n 1 | tr -d '\r')'," \
  "cct '$(head -n 1 "$WORK/cct.out" | awk '{ print $1, $2 }')'"

rate() { awk -v n="$POINTS" -v t="$1" 'BEGIN { printf "%.2f", n / t / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
printf '%-34s %9s %14s %12s\n' "command" "seconds" "M points/s" "vs cct"
printf '%-34s %9s %14s %12s\n' "tessaro-cli convert .prn -> file" "$T_PRN" "$(rate "$T_PRN")" "$(ratio "$T_CCT" "$T_PRN")x"
printf '%-34s %9s %14s %12s\n' "tessaro-cli convert .csv -> file" "$T_CSV" "$(rate "$T_CSV")" "$(ratio "$T_CCT" "$T_CSV")x"
printf '%-34s %9s %14s %12s\n' "tessaro-cli convert .prn -> stdout" "$T_OUT" "$(rate "$T_OUT")" "$(ratio "$T_CCT" "$T_OUT")x"
printf '%-34s %9s %14s %12s\n' "cct .prn -> file" "$T_CCT" "$(rate "$T_CCT")" "1.0x"
printf '%-34s %9s %14s %12s\n' "cat .prn -> file (I/O floor)" "$T_CAT" "$(rate "$T_CAT")" "$(ratio "$T_CCT" "$T_CAT")x"
echo "tessaro-cli .prn takes $(ratio "$T_PRN" "$T_CAT")x the time of cat"
echo "cct over tessaro-cli .prn -> file, round by round: median $(printf '%s\n' "${ROUND_RATIOS[@]}" | median | awk '{ printf "%.1f", $1 }')x" \
  "(from $(printf '%s\n' "${ROUND_RATIOS[@]}" | sort -g | head -n 1)x to $(printf '%s\n' "${ROUND_RATIOS[@]}" | sort -g | tail -n 1)x)"
if [ -n "$BASELINE_CLI" ]; then
  T_BASE=$(median_of baseline_prn)
  printf '%-34s %9s %14s %12s\n' "baseline tessaro-cli .prn -> file" "$T_BASE" "$(rate "$T_BASE")" "$(ratio "$T_CCT" "$T_BASE")x"
  echo "this build over the baseline, .prn -> file, round by round: median $(printf '%s\n' "${BASELINE_RATIOS[@]}" | median | awk '{ printf "%.3f", $1 }')" \
    "(from $(printf '%s\n' "${BASELINE_RATIOS[@]}" | sort -g | head -n 1) to $(printf '%s\n' "${BASELINE_RATIOS[@]}" | sort -g | tail -n 1); below 1 is faster)"
  cmp -s <("$CLI" convert --from 54 --to CJ "$WORK/points.prn" -) \
    <("$BASELINE_CLI" convert --from 54 --to CJ "$WORK/points.prn" -) &&
    echo "this build and the baseline write the same bytes" ||
    echo "this build and the baseline write different bytes"
fi

# Peak memory: flat in the file size.
echo "peak RSS of tessaro-cli convert, $POINTS points: $(peak_kib "$CLI" convert --from 54 --to CJ "$WORK/points.prn" "$WORK/out.prn") KiB"
if [ "$BIG_POINTS" -gt 0 ]; then
  "$GEN" "$BIG_POINTS" prn "$WORK/big.prn"
  echo "peak RSS of tessaro-cli convert, $BIG_POINTS points: $(peak_kib "$CLI" convert --from 54 --to CJ "$WORK/big.prn" "$WORK/big.out") KiB"
  rm -f "$WORK/big.prn" "$WORK/big.out"
fi

# The library side of the window's run (kept entries) and save.
echo "window run and save through the library, $POINTS points (.prn):"
"$RUN" "$WORK/points.prn" | sed 's/^/  /'

WINDOW="$BUILD/bench/window_batch_bench"
if [ -x "$WINDOW" ]; then
  echo "the real window (offscreen Qt), $POINTS points (.prn):"
  WINDOW_OUT="$(QT_QPA_PLATFORM=offscreen "$WINDOW" "$WORK/points.prn" "$RUNS" 2>/dev/null)"
  printf '%s\n' "$WINDOW_OUT" | grep -v '^caption' | sed 's/^/  /'
  T_WIN=$(printf '%s\n' "$WINDOW_OUT" | awk '/^run:/ { print $2 }')
  echo "  the window's run takes $(ratio "$T_WIN" "$T_PRN")x the time of tessaro-cli .prn -> file"
fi
