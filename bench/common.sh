# Helpers the benchmark scripts share; sourced, not run.

# Wall time in seconds of one run of a command, its output discarded. Bash's
# own clock: no process is started to read it, so nothing but the command is
# timed.
seconds() {
  local start end
  start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f\n", e - s }'
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ t[NR] = $1 } END { printf "%.4f", t[int((NR + 1) / 2)] }'; }

# The peak resident memory of a command in KiB (a program, not a shell
# function: /usr/bin/time runs it).
peak_kib() { /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; }
