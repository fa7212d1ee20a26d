#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS (default 10) on its seed
# corpus (fuzz/corpus/NAME) plus a working corpus in build-fuzz/corpus/NAME.
#   fuzz/run_fuzzers.sh [SECONDS] [NAME...]
# Exits non-zero when a target finds a crash, a hang (an input that takes a
# minute) or a sanitizer report;
# the input that did it is left in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
shift || true
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  targets=()
  for dir in fuzz/corpus/*/; do
    targets+=("$(basename "$dir")")
  done
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]/%/_fuzz}"

mkdir -p build-fuzz/artifacts
status=0
for name in "${targets[@]}"; do
  mkdir -p "build-fuzz/corpus/$name"
  echo "fuzz: $name for ${seconds}s"
  if ! "build-fuzz/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
      -max_len=65536 -print_final_stats=1 -artifact_prefix="build-fuzz/artifacts/${name}-" \
      "build-fuzz/corpus/$name" "fuzz/corpus/$name" 2>"build-fuzz/$name.log"; then
    echo "fuzz: $name FAILED; see build-fuzz/$name.log and build-fuzz/artifacts/" >&2
    tail -n 40 "build-fuzz/$name.log" >&2
    status=1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)|cov:' "build-fuzz/$name.log" | tail -n 3 || true
done
exit "$status"
