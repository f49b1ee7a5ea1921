#!/usr/bin/env bash
# Growth of the ringtone length query with the score's length: GetMmfDuration on ringtone-like
# MIDI files of 1, 10 and 60 minutes (the plug-in already bound, as in a host), against midicsv
# reading the same file through (a whole process, so its figure includes its start).
# Usage: mmf.sh BUILD_DIR; prints `series x ours peer unit` lines, tab-separated.
set -uo pipefail
BUILD="$1"
BIN="$BUILD/bin/zp-bench"
RUNS="${ZP_BENCH_RUNS:-5}"
SCRATCH="$(mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT
export ZP_DISPLAY=headless ZP_AUDIO=null

median() {
  local values=() v
  for _ in $(seq "$RUNS"); do
    v="$("$@" 2>/dev/null)" || return 1
    values+=("$v")
  done
  printf '%s\n' "${values[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

for minutes in 1 10 60; do
  file="$SCRATCH/score-$minutes.mid"
  "$BIN" write-ringtone "$file" $((minutes * 60)) >/dev/null || continue
  ours="$(median "$BIN" duration "$file" again)"
  peer=""
  if command -v midicsv >/dev/null; then
    peer="$(median "$BIN" peer-time midicsv "$file" /dev/null)"
  fi
  printf 'mmf-duration\t%s\t%s\t%s\ts\n' "$minutes" "$ours" "$peer"
done
