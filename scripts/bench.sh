#!/usr/bin/env bash
# Runs each measurement of our code and of a peer doing the same work on the same input, several
# times, and prints one line per comparison with the medians:
#   name: ours S s, peer S s, ratio R (target T)
# Inputs are made once with ffmpeg under the build folder. ZP_BENCH_RUNS sets the repetitions.
# `bench.sh --scale` runs the growth series instead (bench/scale/*.sh, below).
# Only zp-bench, zp-emu-render, zorbel-play and the plug-in they load are built (an optimised build: ZP_BUILD_TYPE, default
# RelWithDebInfo), so that work in progress elsewhere in the tree does not stop the measurements.
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ZP_BUILD_DIR:-$ROOT/build}"
# ZP_BENCH_NO_BUILD=1 measures the binaries already built there.
if [ -z "${ZP_BENCH_NO_BUILD:-}" ]; then
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${ZP_BUILD_TYPE:-RelWithDebInfo}" >/dev/null || exit 1
  fi
  cmake --build "$BUILD" --target zp-bench zp-emu-render zp-embed-play zorbel-play -j "${ZP_JOBS:-$(nproc)}" >/dev/null || exit 1
fi
[ -x "$BUILD/bin/zp-bench" ] || { echo "no zp-bench in $BUILD/bin" >&2; exit 1; }
BIN="$BUILD/bin/zp-bench"
EMU="$BUILD/bin/zp-emu-render"
SOUNDFONT="${ZP_SOUNDFONT:-/usr/share/sounds/sf2/FluidR3_GM.sf2}"
DATA="$BUILD/bench-data"
RUNS="${ZP_BENCH_RUNS:-5}"
THREADS="$(nproc)"
mkdir -p "$DATA"
export ZP_DISPLAY=headless ZP_AUDIO=null

# --scale: the growth series. Every executable bench/scale/*.sh gets the build folder and prints
# `series<TAB>x<TAB>ours<TAB>peer<TAB>unit` lines; they are gathered in out/bench/scale.tsv, shown
# as tables in out/bench/scale.md and drawn one plot per series, ours beside the peer's, in
# out/bench/scale-<series>.png.
if [ "${1:-}" = "--scale" ]; then
  bash "$ROOT/scripts/setup-deps.sh" --bench || echo "bench: the benchmark packages could not be installed" >&2
  OUT="$ROOT/out/bench"
  mkdir -p "$OUT"
  TSV="$OUT/scale.tsv"
  printf 'series\tx\tours\tpeer\tunit\n' > "$TSV"
  for script in "$ROOT"/bench/scale/*.sh; do
    [ -x "$script" ] || continue
    echo "scale: $(basename "$script")" >&2
    # Only well-formed points are kept: five fields, a series name, numbers for x and ours.
    "$script" "$BUILD" | awk -F'\t' -v s="$(basename "$script")" '
      NF == 5 && $1 ~ /^[A-Za-z0-9_.-]+$/ && $2 ~ /^-?[0-9.eE+-]+$/ && $3 ~ /^-?[0-9.eE+-]+$/ &&
        ($4 == "" || $4 ~ /^-?[0-9.eE+-]+$/) { print; next }
      { printf "scale: %s: line dropped: %s\n", s, $0 > "/dev/stderr" }' >> "$TSV"
    [ "${PIPESTATUS[0]}" -eq 0 ] || echo "scale: $(basename "$script") failed" >&2
  done
  # The readable table: one section per series, with the ratio where there is a peer.
  awk -F'\t' 'NR > 1 {
      if (!($1 in seen)) { seen[$1] = 1; order[++n] = $1 }
      rows[$1] = rows[$1] sprintf("| %s | %s | %s | %s | %s |\n", $2, $3, ($4 == "" ? "-" : $4),
        ($4 == "" || $4 + 0 == 0 ? "-" : sprintf("%.2f", $3 / $4)), $5)
    }
    END {
      print "# Growth series\n"
      print "Made by `scripts/bench.sh --scale`; the points are in scale.tsv, the plots beside it.\n"
      for (i = 1; i <= n; ++i) {
        printf "## %s\n\n![%s](scale-%s.png)\n\n| x | ours | peer | ours/peer | unit |\n|---|---|---|---|---|\n%s\n", order[i], order[i], order[i], rows[order[i]]
      }
    }' "$TSV" > "$OUT/scale.md"
  if command -v gnuplot >/dev/null; then
    for series in $(awk -F'\t' 'NR > 1 { print $1 }' "$TSV" | sort -u); do
      dat="$OUT/.scale-$series.dat"
      awk -F'\t' -v s="$series" 'NR > 1 && $1 == s { print $2, $3, ($4 == "" ? "NaN" : $4) }' "$TSV" | sort -g > "$dat"
      unit="$(awk -F'\t' -v s="$series" 'NR > 1 && $1 == s { print $5; exit }' "$TSV")"
      gnuplot <<PLOT || echo "scale: no plot for $series" >&2
set terminal pngcairo size 800,500
set output "$OUT/scale-$series.png"
set title "$series"
set xlabel "x"
set ylabel "$unit"
set key left top
set grid
set datafile missing "NaN"
plot "$dat" using 1:2 with linespoints title "ours", "$dat" using 1:3 with linespoints title "peer"
PLOT
      rm -f "$dat"
    done
  else
    echo "scale: gnuplot is missing: no plots" >&2
  fi
  echo "scale: $TSV, $OUT/scale.md" >&2
  exit 0
fi

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }
[ -s "$DATA/clip1080.mp4" ] || ff -f lavfi -i "testsrc2=size=1920x1080:rate=25:duration=20,hue=H=2*PI*t/7" \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 "$DATA/clip1080.mp4"
[ -s "$DATA/audio.s16" ] || ff -f lavfi -i "sine=frequency=997:sample_rate=48000:duration=60" -ac 2 -f s16le "$DATA/audio.s16"
[ -s "$DATA/photo.jpg" ] || ff -f lavfi -i "testsrc2=size=6000x4000:rate=1" -frames:v 1 -q:v 3 "$DATA/photo.jpg"
# The same 6000x4000 picture as WebP (lossy) and TIFF (LZW) for the pictures read through libwebp and libtiff.
[ -s "$DATA/photo.png" ] || ff -f lavfi -i "testsrc2=size=6000x4000:rate=1" -frames:v 1 "$DATA/photo.png"
[ -s "$DATA/photo.webp" ] || cwebp -quiet -q 80 "$DATA/photo.png" -o "$DATA/photo.webp"
[ -s "$DATA/photo.tif" ] || convert "$DATA/photo.png" -depth 8 -compress lzw "$DATA/photo.tif"
[ -s "$DATA/anim.gif" ] || ff -f lavfi -i "testsrc2=size=500x500:rate=20" -frames:v 50 "$DATA/anim.gif"
[ -s "$DATA/still.png" ] || ff -f lavfi -i "testsrc2=size=500x500:rate=1" -frames:v 1 "$DATA/still.png"
[ -s "$DATA/music44.wav" ] || ff -f lavfi -i "sine=frequency=330:sample_rate=44100:duration=30" \
  -f lavfi -i "anoisesrc=color=pink:sample_rate=44100:amplitude=0.3:duration=30" \
  -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -ar 44100 "$DATA/music44.wav"
[ -s "$DATA/song.mid" ] || "$BIN" write-midi "$DATA/song.mid" 51200 >/dev/null
# Video at three sizes for the zoom, 4K playback and seek measurements: 640x360, 1080p and 4K
# (H.264 and HEVC) at 30 fps with a key frame every 2 s.
[ -s "$DATA/clip360.mp4" ] || ff -f lavfi -i "testsrc2=size=640x360:rate=30:duration=10" -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60 "$DATA/clip360.mp4"
[ -s "$DATA/clip1080-30.mp4" ] || ff -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=10" -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60 "$DATA/clip1080-30.mp4"
[ -s "$DATA/clip4k.mp4" ] || ff -f lavfi -i "testsrc2=size=3840x2160:rate=30:duration=12" -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 60 "$DATA/clip4k.mp4"
[ -s "$DATA/clip4k-hevc.mp4" ] || ff -f lavfi -i "testsrc2=size=3840x2160:rate=30:duration=12" -c:v libx265 -preset ultrafast -x265-params log-level=none -pix_fmt yuv420p -g 60 "$DATA/clip4k-hevc.mp4"

# median (of RUNS runs) and peak_rss_mb.
source "$ROOT/scripts/bench-common.sh"

compare() {  # name target ours peer
  local name="$1" target="$2" ours="$3" peer="$4"
  if [ -z "$ours" ] || [ -z "$peer" ]; then echo "$name: failed to run"; return; fi
  awk -v n="$name" -v o="$ours" -v p="$peer" -v t="$target" \
    'BEGIN { printf "%s: ours %.4f s, peer %.4f s, ratio %.2f (target %s)\n", n, o, p, (p > 0 ? o / p : 0), t }'
}

compare_in() {  # name target unit ours peer: compare for figures in another unit than seconds
  local name="$1" target="$2" unit="$3" ours="$4" peer="$5"
  if [ -z "$ours" ] || [ -z "$peer" ]; then echo "$name: failed to run"; return; fi
  awk -v n="$name" -v o="$ours" -v p="$peer" -v t="$target" -v u="$unit" \
    'BEGIN { printf "%s: ours %.4f %s, peer %.4f %s, ratio %.2f (target %s)\n", n, o, u, p, u, (p > 0 ? o / p : 0), t }'
}

absolute() {  # name target unit ours
  local name="$1" target="$2" unit="$3" ours="$4"
  if [ -z "$ours" ]; then echo "$name: failed to run"; return; fi
  awk -v n="$name" -v o="$ours" -v t="$target" -v u="$unit" 'BEGIN { printf "%s: ours %.4f %s (target %s)\n", n, o, u, t }'
}

EQ="equalizer=f=80:t=o:w=1:g=2,equalizer=f=160:t=o:w=1:g=1.5,equalizer=f=320:t=o:w=1:g=1,equalizer=f=640:t=o:w=1:g=0.5,equalizer=f=1000:t=o:w=1:g=0.25,equalizer=f=2000:t=o:w=1:g=-0.5,equalizer=f=4000:t=o:w=1:g=-1,equalizer=f=8000:t=o:w=1:g=1.5,equalizer=f=12000:t=o:w=1:g=2,equalizer=f=16000:t=o:w=1:g=2.5"

compare "decode-render-1080p-to-720p" "<= 1.05" \
  "$(median "$BIN" decode "$DATA/clip1080.mp4" 1280 720)" \
  "$(median "$BIN" peer-time ffmpeg -nostdin -y -threads "$THREADS" -i "$DATA/clip1080.mp4" -an -vf scale=1280:720 -pix_fmt bgra -f null -)"
compare "playback-10s-cpu" "<= 1.2" \
  "$(RUNS=1 median "$BIN" playback-cpu "$DATA/clip1080.mp4" 1280 720 10)" \
  "$(RUNS=1 median "$BIN" peer-cpu ffmpeg -nostdin -y -re -t 10 -threads "$THREADS" -i "$DATA/clip1080.mp4" -an -vf scale=1280:720 -pix_fmt bgra -f null -)"
# ffmpeg's own cost (start, reading and writing the raw audio) is measured with a pass-through
# filter and taken off, so that both sides count the ten bands' filtering alone.
ours_eq="$(median "$BIN" parameq "$DATA/audio.s16")"
peer_eq="$(median "$BIN" peer-time ffmpeg -nostdin -y -threads 1 -filter_threads 1 -f s16le -ar 48000 -ac 2 -i "$DATA/audio.s16" -af "$EQ" -f s16le /dev/null)"
peer_null="$(median "$BIN" peer-time ffmpeg -nostdin -y -threads 1 -filter_threads 1 -f s16le -ar 48000 -ac 2 -i "$DATA/audio.s16" -af anull -f s16le /dev/null)"
[ -n "$peer_eq" ] && [ -n "$peer_null" ] && peer_eq="$(awk -v a="$peer_eq" -v b="$peer_null" 'BEGIN { print a - b }')"
compare "parameq-10-bands" "<= 1.0" "$ours_eq" "$peer_eq"
[ -n "$ours_eq" ] && awk -v o="$ours_eq" 'BEGIN { printf "parameq-real-time-factor: %.0f x (target >= 500)\n", 60 / o }'
absolute "subtitle-two-lines-1080p" "<= 2 ms" "ms per frame" "$(median "$BIN" subtitle 300)"
absolute "subtitle-no-cue-1080p" "nothing" "ms per frame" "$(median "$BIN" subtitle 300 none)"
ours_open="$(median "$BIN" open "$DATA/clip1080.mp4")"
compare "open-to-first-frame-1080p" "<= 1.5, and <= 0.040 s" "$ours_open" \
  "$(median "$BIN" peer-time ffmpeg -nostdin -y -threads "$THREADS" -i "$DATA/clip1080.mp4" -frames:v 1 -f null -)"
absolute "seek-to-new-frame" "<= 0.100 s" "s" "$(median "$BIN" seek "$DATA/clip1080.mp4" 17.3)"
# Zooming a playing 640x360 video far in: the call returns at once, and the memory is what zoom 1 costs.
absolute "zoom-100-call" "<= 0.100 s" "s" "$(median "$BIN" zoom "$DATA/clip360.mp4" 100)"
compare_in "zoom-100-peak-rss-vs-zoom-1" "<= 1.1" "MB" \
  "$(median "$BIN" zoom "$DATA/clip360.mp4" 100 rss)" "$(median "$BIN" zoom "$DATA/clip360.mp4" 1 rss)"
# 4K in a 960x540 window on two cores: CPU against ffmpeg playing and scaling the same file in real
# time on the same cores, and the share of frames the renderer dropped for being late.
PIN=(taskset -c 0,1)
for codec in h264 hevc; do
  file="$DATA/clip4k.mp4"
  [ "$codec" = hevc ] && file="$DATA/clip4k-hevc.mp4"
  compare "playback-4k-$codec-960x540-2-cores-cpu" "<= 1.1" \
    "$(RUNS=3 median "${PIN[@]}" "$BIN" playback-cpu "$file" 960 540 10)" \
    "$(RUNS=3 median "$BIN" peer-cpu "${PIN[@]}" ffmpeg -nostdin -y -re -t 10 -i "$file" -an -vf scale=960:540 -f null -)"
  absolute "playback-4k-$codec-960x540-2-cores-dropped" "<= 1 %" "% of frames" \
    "$(RUNS=3 median "${PIN[@]}" "$BIN" playback-drops "$file" 960 540 10)"
done
# The first picture after a seek of the paused player, on two cores (from the call to the frame on
# the surface): 0.9 s is 27 frames past a key frame, ahead in the group the player paused in (at
# about 0.3 s), so the decoder goes on from where it is; 2.9 s is as far into the next group, which
# is decoded from its key frame.
absolute "seek-first-picture-1080p-2-cores" "<= 0.050 s" "s" "$(median "${PIN[@]}" "$BIN" seek "$DATA/clip1080-30.mp4" 0.9)"
absolute "seek-first-picture-4k-h264-2-cores" "<= 0.150 s" "s" "$(median "${PIN[@]}" "$BIN" seek "$DATA/clip4k.mp4" 0.9)"
absolute "seek-first-picture-4k-hevc-2-cores" "<= 0.150 s" "s" "$(median "${PIN[@]}" "$BIN" seek "$DATA/clip4k-hevc.mp4" 0.9)"
absolute "seek-first-picture-1080p-2-cores-next-group" "<= 0.050 s" "s" "$(median "${PIN[@]}" "$BIN" seek "$DATA/clip1080-30.mp4" 2.9)"
absolute "seek-first-picture-4k-h264-2-cores-next-group" "<= 0.150 s" "s" "$(median "${PIN[@]}" "$BIN" seek "$DATA/clip4k.mp4" 2.9)"
absolute "seek-first-picture-4k-hevc-2-cores-next-group" "<= 0.150 s" "s" "$(median "${PIN[@]}" "$BIN" seek "$DATA/clip4k-hevc.mp4" 2.9)"
absolute "ringtone-duration-50KB-midi" "<= 0.005 s" "s" "$(median "$BIN" duration "$DATA/song.mid" again)"
absolute "ringtone-duration-50KB-midi-first-call" "<= 0.005 s" "s" "$(median "$BIN" duration "$DATA/song.mid")"
ours_photo="$(median "$BIN" photo-open "$DATA/photo.jpg" 1280 720)"
compare "photo-open-6000x4000-vs-convert" "<= 0.5" "$ours_photo" \
  "$(median "$BIN" peer-time convert "$DATA/photo.jpg" -resize 1280x720 "$DATA/out.bmp")"
compare "photo-open-6000x4000-vs-djpeg" "<= 1.5" "$ours_photo" \
  "$(median "$BIN" peer-time djpeg -scale 1/4 -outfile "$DATA/out.ppm" "$DATA/photo.jpg")"
# The picture library's part alone (load knowing the view's size, one smooth fitted draw).
ours_image="$(median "$BIN" image-open "$DATA/photo.jpg" 1280 720)"
compare "photo-library-open-and-fit-vs-djpeg" "<= 1.5" "$ours_image" \
  "$(median "$BIN" peer-time djpeg -scale 1/4 -outfile "$DATA/out.ppm" "$DATA/photo.jpg")"
# Opening and fitting (the first paint into 1280x720) of a WebP and a TIFF of the same size.
compare "photo-open-webp-6000x4000-vs-dwebp" "<= 1.5" \
  "$(median "$BIN" photo-open "$DATA/photo.webp" 1280 720)" \
  "$(median "$BIN" peer-time dwebp -scale 1080 720 -ppm "$DATA/photo.webp" -o "$DATA/out.ppm")"
compare "photo-open-tiff-6000x4000-vs-convert" "<= 0.5" \
  "$(median "$BIN" photo-open "$DATA/photo.tif" 1280 720)" \
  "$(median "$BIN" peer-time convert "$DATA/photo.tif" -resize 1280x720 ppm:-)"
absolute "photo-repaint" "<= 0.005 s" "s" "$(median "$BIN" photo-repaint "$DATA/photo.jpg" 1280 720)"
# An animated GIF of 500x500 at 20 frames a second, fitted into the 800x800 host for 10 s: the first
# 2.5 s pass composes and enlarges its frames, the later passes copy the frames kept at that size.
# The share of one core is the whole process's, so the host's own share while it shows a still
# picture (the message pump) is printed beside it; the peer is ffmpeg decoding and scaling the same
# GIF at its own pace for the same 10 s.
ours_gif="$(RUNS=1 median "$BIN" gif-cpu "$DATA/anim.gif" 10)"
peer_gif="$(RUNS=1 median "$BIN" peer-cpu ffmpeg -nostdin -y -re -stream_loop 3 -i "$DATA/anim.gif" -vf scale=800:800 -pix_fmt bgra -f null -)"
[ -n "$peer_gif" ] && peer_gif="$(awk -v c="$peer_gif" 'BEGIN { print c / 10 }')"
compare "gif-500x500-20fps-cpu-share-vs-ffmpeg" "ours <= 0.02 of one core" "$ours_gif" "$peer_gif"
absolute "gif-host-still-picture-cpu-share" "the floor of the line above" "of one core" \
  "$(RUNS=1 median "$BIN" gif-cpu "$DATA/still.png" 10)"
# A phone sensor's 108-megapixel JPEG (12032x9024) opened and fitted into 1280x720: decoded straight
# at 1/8 and held within the stated bound (extImage.h), against djpeg's own 1/8 decode, in time and
# in each whole process's peak resident memory; ours also counts the window system's start, which
# the same open of a 64x48 picture shows.
[ -s "$DATA/photo108.jpg" ] || ff -f lavfi -i "testsrc2=size=12032x9024:rate=1" -frames:v 1 -q:v 3 "$DATA/photo108.jpg"
[ -s "$DATA/photo-small.jpg" ] || ff -f lavfi -i "testsrc2=size=64x48:rate=1" -frames:v 1 -q:v 3 "$DATA/photo-small.jpg"
compare "photo-open-108mp-vs-djpeg-1/8" "<= 1.5" "$(median "$BIN" photo-open "$DATA/photo108.jpg" 1280 720)" \
  "$(median "$BIN" peer-time djpeg -scale 1/8 -outfile "$DATA/out.ppm" "$DATA/photo108.jpg")"
rss_ours="$(median peak_rss_mb "$BIN" photo-open "$DATA/photo108.jpg" 1280 720)"
rss_small="$(median peak_rss_mb "$BIN" photo-open "$DATA/photo-small.jpg" 1280 720)"
rss_peer="$(median peak_rss_mb djpeg -scale 1/8 -outfile "$DATA/out.ppm" "$DATA/photo108.jpg")"
if [ -n "$rss_ours" ] && [ -n "$rss_small" ] && [ -n "$rss_peer" ]; then
  awk -v o="$rss_ours" -v s="$rss_small" -v p="$rss_peer" -v f="$(stat -c %s "$DATA/photo108.jpg")" \
    'BEGIN { printf "photo-open-108mp-peak-rss: ours %.1f MB (%.1f MB above a 64x48 picture), peer %.1f MB (target: above the small picture at most the file, %.1f MB, and 7 MB of pixels at 1/8)\n", o, o - s, p, f / 1048576 }'
else
  echo "photo-open-108mp-peak-rss: failed to run"
fi
# The same picture stored progressive: libjpeg keeps every coefficient while it decodes, on both sides.
[ -s "$DATA/photo108p.jpg" ] || jpegtran -progressive -outfile "$DATA/photo108p.jpg" "$DATA/photo108.jpg"
compare "photo-open-108mp-progressive-vs-djpeg-1/8" "<= 1.5" "$(median "$BIN" photo-open "$DATA/photo108p.jpg" 1280 720)" \
  "$(median "$BIN" peer-time djpeg -scale 1/8 -outfile "$DATA/out.ppm" "$DATA/photo108p.jpg")"
rss_ours="$(median peak_rss_mb "$BIN" photo-open "$DATA/photo108p.jpg" 1280 720)"
rss_peer="$(median peak_rss_mb djpeg -scale 1/8 -outfile "$DATA/out.ppm" "$DATA/photo108p.jpg")"
if [ -n "$rss_ours" ] && [ -n "$rss_peer" ]; then
  awk -v o="$rss_ours" -v p="$rss_peer" 'BEGIN { printf "photo-open-108mp-progressive-peak-rss: ours %.1f MB, peer %.1f MB, ratio %.2f (target <= 1.2, within the 1 GB work cap)\n", o, p, o / p }'
else
  echo "photo-open-108mp-progressive-peak-rss: failed to run"
fi
# The audio spectrum: one frame's bars with their FFT for 256 samples in 300 x 100, in the two
# layouts as the host sets them up (wide bars with peaks, narrow bars without), and narrow bars
# with peaks, the most copies a frame can make there; the streaming thread's share of a sample (a copy of at most 512 bytes and at
# most one thread start), and what the spectrum view costs while a 44.1 kHz stereo file plays,
# against the same playback without a view (audio view type 1), side by side.
absolute "spectrum-frame-256-into-300x100" "<= 50 us" "us per frame" "$(median "$BIN" spectrum 256 300 100 3000 0 1)"
absolute "spectrum-frame-256-into-300x100-narrow-bars" "<= 50 us" "us per frame" "$(median "$BIN" spectrum 256 300 100 3000 1 0)"
absolute "spectrum-frame-256-into-300x100-narrow-bars-with-peaks" "<= 50 us" "us per frame" \
  "$(median "$BIN" spectrum 256 300 100 3000 1 1)"
absolute "spectrum-sample-callback-mean" "a 512-byte copy and at most one thread start" "us per sample" \
  "$(median "$BIN" visual-callback 4000)"
vis_on="$(median "$BIN" visual-cpu "$DATA/music44.wav" 0 10)"
vis_off="$(median "$BIN" visual-cpu "$DATA/music44.wav" 1 10)"
if [ -n "$vis_on" ] && [ -n "$vis_off" ]; then
  awk -v a="$vis_on" -v b="$vis_off" 'BEGIN { printf "spectrum-view-cpu-44k-stereo: view 0 %.3f s, view 1 %.3f s of CPU in 10 s: %.4f of one core beyond (target <= 0.02)\n", a, b, (a - b) / 10 }'
else
  echo "spectrum-view-cpu-44k-stereo: failed to run"
fi
# Window output: the host application in a real window on an X server the benchmark starts (Xvfb,
# no GPU), against mpv's plain X11 output in the same server. Both play the 1080p clip into a
# 1280x720 picture for 10 s without sound; the CPU time of each whole process is counted.
window_setup() {  # the benchmark's own packages: the X server and the peer player
  bash "$ROOT/scripts/setup-deps.sh" --bench
}
APP="$BUILD/bin/zorbel-play"
XVFB_PID=""
stop_xvfb() { [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null; XVFB_PID=""; }
trap stop_xvfb EXIT
if window_setup && command -v Xvfb >/dev/null && command -v mpv >/dev/null && [ -x "$APP" ]; then
  # Xvfb picks a free display number and writes it to the file it is handed.
  XFILE="$DATA/xvfb-display"
  : > "$XFILE"
  exec {XFD}>"$XFILE"
  Xvfb -displayfd "$XFD" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  exec {XFD}>&-
  XNUM=""
  for _ in $(seq 200); do
    XNUM="$(tr -dc 0-9 < "$XFILE")"
    [ -n "$XNUM" ] && break
    sleep 0.1
  done
  if [ -n "${XNUM:-}" ]; then
    WIN_ENV=(env DISPLAY=":$XNUM" ZP_DISPLAY=sdl ZP_AUDIO=null SDL_VIDEODRIVER=x11)
    compare "window-playback-10s-cpu" "<= 0.8" \
      "$(median "$BIN" peer-cpu "${WIN_ENV[@]}" "$APP" --size 1280x720 --fit --play-for 10 "$DATA/clip1080.mp4")" \
      "$(median "$BIN" peer-cpu "${WIN_ENV[@]}" mpv --no-config --vo=x11 --ao=null --geometry=1280x720 --length=10 "$DATA/clip1080.mp4")"
    # The same clip full screen (the server's 1920x1080), each side filling the screen.
    compare "window-playback-1080p-fullscreen-10s-cpu" "<= 1.0" \
      "$(median "$BIN" peer-cpu "${WIN_ENV[@]}" "$APP" --fullscreen --fit --play-for 10 "$DATA/clip1080.mp4")" \
      "$(median "$BIN" peer-cpu "${WIN_ENV[@]}" mpv --no-config --vo=x11 --ao=null --fs --length=10 "$DATA/clip1080.mp4")"
    # The same file in a viewer of the C interface inside a host's X window, against zorbel-play's
    # own window: drawing into a child of a foreign window costs no more.
    compare "embedded-playback-10s-cpu" "<= 1.0" \
      "$(median "$BIN" peer-cpu env DISPLAY=":$XNUM" ZP_AUDIO=null "$BUILD/bin/zp-embed-play" 1280x720 10 "$DATA/clip1080.mp4")" \
      "$(median "$BIN" peer-cpu "${WIN_ENV[@]}" "$APP" --size 1280x720 --fit --play-for 10 "$DATA/clip1080.mp4")"
    # A photo shown and nothing changing: what the window costs while it waits.
    absolute "window-idle-photo-cpu" "< 0.005 of one core" "of one core" \
      "$(RUNS=3 median "$BIN" idle-cpu 3 10 "${WIN_ENV[@]}" "$APP" --size 1280x720 "$DATA/photo.jpg")"
  else
    echo "window-playback-10s-cpu: Xvfb did not start"
  fi
  stop_xvfb
else
  echo "window-playback-10s-cpu: needs Xvfb and mpv"
fi

# Offline rendering of the MIDI file to a WAV file, both sides with the same SoundFont, rate
# (44.1 kHz, fluidsynth's default), polyphony (128), fourth-order interpolation and no reverb or
# chorus (the emulator's synthesis has neither), each timed as a whole process: start, SoundFont
# load, the file's parse, its synthesis and the WAV file write. Offline, the emulator shares the
# voices of a dense score out over up to 12 synthesizers on as many cores (ZP_EMU_LANES);
# fluidsynth renders on one.
if [ -s "$SOUNDFONT" ]; then
  ours_emu="$(median "$BIN" peer-time "$EMU" "$DATA/song.mid" "$DATA/ours.wav" 44100 "$SOUNDFONT")"
  compare "emulator-render-midi" "<= 1.2" "$ours_emu" \
    "$(median "$BIN" peer-time fluidsynth -ni -R 0 -C 0 -r 44100 -o synth.polyphony=128 -F "$DATA/peer.wav" "$SOUNDFONT" "$DATA/song.mid")"
  song_s="$("$EMU" "$DATA/song.mid" "$DATA/ours.wav" 44100 "$SOUNDFONT" length 2>/dev/null)"
  [ -n "$ours_emu" ] && [ -n "$song_s" ] && \
    awk -v o="$ours_emu" -v l="$song_s" 'BEGIN { printf "emulator-render-real-time-factor: %.0f x for %.0f s (target >= 150)\n", l / o, l }'
  # The same for a ringtone-like file (lead, bass, chords and drums, 40 s), which holds far fewer
  # voices at a time than the dense 50 KB file above.
  [ -s "$DATA/ringtone.mid" ] || "$BIN" write-ringtone "$DATA/ringtone.mid" 40 >/dev/null
  ours_ring="$(median "$BIN" peer-time "$EMU" "$DATA/ringtone.mid" "$DATA/ours.wav" 44100 "$SOUNDFONT")"
  compare "emulator-render-ringtone" "<= 1.2" "$ours_ring" \
    "$(median "$BIN" peer-time fluidsynth -ni -R 0 -C 0 -r 44100 -o synth.polyphony=128 -F "$DATA/peer.wav" "$SOUNDFONT" "$DATA/ringtone.mid")"
  [ -n "$ours_ring" ] && \
    awk -v o="$ours_ring" 'BEGIN { printf "emulator-render-ringtone-real-time-factor: %.0f x for 40 s (target >= 100)\n", 40 / o }'
else
  echo "emulator-render-midi: no SoundFont at $SOUNDFONT"
fi
