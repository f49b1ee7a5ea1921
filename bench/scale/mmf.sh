#!/usr/bin/env bash
# Growth of the ringtone length query with the score's length: GetMmfDuration on ringtone-like
# MIDI files of 1, 10 and 60 minutes (the plug-in already bound, as in a host), against midicsv
# reading the same file through (a whole process, so its figure includes its start).
# Usage: mmf.sh BUILD_DIR. Prints `series<TAB>x<TAB>ours<TAB>peer<TAB>unit` lines; x is minutes.
set -uo pipefail
BUILD="${1:?usage: mmf.sh BUILD_DIR}"
BIN="$BUILD/bin/zp-bench"
RUNS="${ZP_BENCH_RUNS:-5}"
SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/zp-scale-mmf.XXXXXX")"
trap 'rm -rf "$SCRATCH"' EXIT
export ZP_DISPLAY=headless ZP_AUDIO=null

# median (of RUNS runs).
source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/bench-common.sh"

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
