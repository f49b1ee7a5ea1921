# shellcheck shell=bash
# Shell functions the benchmark scripts share (scripts/bench.sh and bench/scale/*.sh source this).

# Median of RUNS (default 5) runs of a command that prints one number; empty when a run fails.
median() {
  local values=() v
  for _ in $(seq "${RUNS:-5}"); do
    v="$("$@" 2>/dev/null)" || return 1
    values+=("$v")
  done
  printf '%s\n' "${values[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

# CMD ARGS...: the peak resident megabytes of one run of a command (GNU time's maximum set size).
peak_rss_mb() {
  local out rc
  out="$(mktemp)"
  /usr/bin/time -f %M -o "$out" "$@" >/dev/null 2>&1 && awk '{ printf "%.1f\n", $1 / 1024 }' "$out"
  rc=$?
  rm -f "$out"
  return $rc
}
