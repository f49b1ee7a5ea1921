#!/usr/bin/env bash
# Growth series of the photo open, for JPEGs of 12, 48 and 108 megapixels (a phone sensor's sizes)
# opened and fitted into a 1280x720 window, against djpeg decoding the same file at the scale we
# decode it at for that view (1/4 for 12 megapixels, 1/8 for the others):
#   photo-open   seconds from SetMediaFile to the fitted picture painted (zp-bench photo-open)
#   photo-rss    peak resident megabytes of that whole process, and of djpeg's
# Usage: photo.sh BUILD_DIR. Prints `series<TAB>x<TAB>ours<TAB>peer<TAB>unit` lines; x is megapixels.
set -uo pipefail
BUILD="${1:?usage: photo.sh BUILD_DIR}"
BIN="$BUILD/bin/zp-bench"
[ -x "$BIN" ] || { echo "photo.sh: no zp-bench in $BUILD/bin" >&2; exit 1; }
command -v djpeg >/dev/null || { echo "photo.sh: djpeg (libjpeg-turbo-progs) is needed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "photo.sh: GNU time (/usr/bin/time) is needed" >&2; exit 1; }
RUNS="${ZP_BENCH_RUNS:-5}"
SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/zp-scale-photo.XXXXXX")"
trap 'rm -rf "$SCRATCH"' EXIT
export ZP_DISPLAY=headless ZP_AUDIO=null

# median (of RUNS runs) and peak_rss_mb.
source "$(cd "$(dirname "$0")/../.." && pwd)/scripts/bench-common.sh"
line() { printf '%s\t%s\t%s\t%s\t%s\n' "$@"; }

for point in 12:4000x3000:4 48:8000x6000:8 108:12032x9024:8; do
  IFS=: read -r mp size denom <<<"$point"
  file="$SCRATCH/photo$mp.jpg"
  ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=1" -frames:v 1 -q:v 3 "$file" ||
    { echo "photo.sh: cannot make $size" >&2; continue; }
  peer=(djpeg -scale "1/$denom" -outfile "$SCRATCH/out.ppm" "$file")
  line photo-open "$mp" "$(median "$BIN" photo-open "$file" 1280 720)" "$(median "$BIN" peer-time "${peer[@]}")" s
  line photo-rss "$mp" "$(median peak_rss_mb "$BIN" photo-open "$file" 1280 720)" "$(median peak_rss_mb "${peer[@]}")" MB
  rm -f "$file"
done
