#!/usr/bin/env bash
# Growth series of video playback, against ffmpeg playing the same file in real time and scaling it
# to the same 960x540 picture:
#   video-cpu       CPU seconds of ZP_SCALE_SECONDS (default 5) of playback, per picture height
#   video-rss       peak resident megabytes of the same runs
#   video-rss-long  resident megabytes sampled every minute of one long playback (ZP_SCALE_LONG_SECONDS,
#                   default 600), which must stay flat
# Usage: video.sh BUILD_DIR. Prints `series<TAB>x<TAB>ours<TAB>peer<TAB>unit` lines.
set -uo pipefail
BUILD="${1:?usage: video.sh BUILD_DIR}"
BIN="$BUILD/bin/zp-bench"
[ -x "$BIN" ] || { echo "video.sh: no zp-bench in $BUILD/bin" >&2; exit 1; }
SECONDS_PER_RUN="${ZP_SCALE_SECONDS:-5}"
LONG_SECONDS="${ZP_SCALE_LONG_SECONDS:-600}"
THREADS="${ZP_JOBS:-3}"
SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/zp-scale-video.XXXXXX")"
PIDS=()
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$SCRATCH"
}
trap cleanup EXIT
export ZP_DISPLAY=headless ZP_AUDIO=null

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y -threads "$THREADS" "$@"; }
clip() {  # OUT SIZE SECONDS [PRESET]: H.264 test picture, 30 fps, a key frame every 2 s
  ff -f lavfi -i "testsrc2=size=$2:rate=30:duration=$3" -c:v libx264 -preset "${4:-veryfast}" -pix_fmt yuv420p -g 60 "$1"
}
line() { printf '%s\t%s\t%s\t%s\t%s\n' "$@"; }

for point in 480:854x480 1080:1920x1080 2160:3840x2160; do
  height="${point%%:*}" size="${point#*:}"
  file="$SCRATCH/clip$height.mp4"
  clip "$file" "$size" "$SECONDS_PER_RUN" || { echo "video.sh: cannot make $size" >&2; continue; }
  ours_cpu="$("$BIN" playback-cpu "$file" 960 540 "$SECONDS_PER_RUN" 2>/dev/null)"
  peer=(ffmpeg -nostdin -y -re -i "$file" -an -vf scale=960:540 -f null -)
  peer_cpu="$("$BIN" peer-cpu "${peer[@]}" 2>/dev/null)"
  line video-cpu "$height" "$ours_cpu" "$peer_cpu" s
  ours_rss="$("$BIN" peer-rss "$BIN" playback-cpu "$file" 960 540 "$SECONDS_PER_RUN" 2>/dev/null)"
  peer_rss="$("$BIN" peer-rss "${peer[@]}" 2>/dev/null)"
  line video-rss "$height" "$ours_rss" "$peer_rss" MB
  rm -f "$file"
done

# One long playback of each side at once, their resident size read from /proc every minute.
long="$SCRATCH/long.mp4"
if clip "$long" 640x360 "$LONG_SECONDS" ultrafast; then
  "$BIN" playback-cpu "$long" 960 540 "$LONG_SECONDS" >/dev/null 2>&1 &
  ours_pid=$!
  ffmpeg -nostdin -y -re -i "$long" -an -vf scale=960:540 -f null - >/dev/null 2>&1 &
  peer_pid=$!
  PIDS=("$ours_pid" "$peer_pid")
  rss() { awk '/^VmRSS:/ { printf "%.1f", $2 / 1024 }' "/proc/$1/status" 2>/dev/null; }
  step=60
  [ "$LONG_SECONDS" -lt 300 ] && step=$(( LONG_SECONDS / 5 > 0 ? LONG_SECONDS / 5 : 1 ))
  sleep 2  # both have opened their file and play
  elapsed=0
  while [ "$elapsed" -lt "$LONG_SECONDS" ]; do
    ours="$(rss "$ours_pid")" peer="$(rss "$peer_pid")"
    [ -z "$ours" ] && break
    line video-rss-long "$elapsed" "$ours" "$peer" MB
    sleep "$step"
    elapsed=$(( elapsed + step ))
  done
  wait "$ours_pid" "$peer_pid" 2>/dev/null
  PIDS=()
fi
