#!/usr/bin/env bash
# Writes the seed corpora of every fuzz target into OUTDIR/TARGET: small valid files made here by
# ffmpeg (pictures, animated GIFs, media files, bitmaps) and by our own seed writer (ringtones,
# SAMI files). Usage: scripts/fuzz-seeds.sh OUTDIR SEED_WRITER
set -euo pipefail
OUT="$1"
WRITER="$2"
mkdir -p "$OUT"/{picture,gif_frames,bmp_resource,graph_load,emulator,sami}
TMP="$(mktemp -d)"
trap 'rm -rf "$TMP"' EXIT

ff() { ffmpeg -nostdin -loglevel error -y "$@"; }
# One output per call; an encoder this ffmpeg lacks only costs that seed.
try() { ff "$@" 2>/dev/null || true; }
# Copies a file into a corpus behind one leading byte (the family or extension a target reads first).
prefixed() { # BYTE SRC DST
  [ -s "$2" ] || return 0
  { printf "\\x$(printf %02x "$1")"; cat "$2"; } > "$3"
}

"$WRITER" "$OUT"

# Pictures: every format and pixel layout extImage reads.
SRC=(-f lavfi -i "testsrc=s=40x30:d=1" -frames:v 1)
try "${SRC[@]}" "$OUT/picture/colour.jpg"
try "${SRC[@]}" -pix_fmt gray "$OUT/picture/gray.jpg"
try "${SRC[@]}" -pix_fmt yuvj444p "$OUT/picture/yuv444.jpg"
try "${SRC[@]}" "$OUT/picture/rgb.png"
try "${SRC[@]}" -vf format=rgba "$OUT/picture/rgba.png"
try "${SRC[@]}" -pix_fmt gray "$OUT/picture/gray.png"
try "${SRC[@]}" -pix_fmt pal8 "$OUT/picture/palette.png"
try "${SRC[@]}" -pix_fmt rgb48be "$OUT/picture/deep.png"
try "${SRC[@]}" -pix_fmt monob "$OUT/picture/mono.png"
for fmt in bgr24 bgra rgb565le rgb555le pal8 monob gray; do
  try "${SRC[@]}" -pix_fmt "$fmt" "$OUT/picture/$fmt.bmp"
done
try "${SRC[@]}" "$OUT/picture/still.gif"
try "${SRC[@]}" "$OUT/picture/still.tiff"
try "${SRC[@]}" "$OUT/picture/still.webp"

# Bitmaps: .bmp files, and the same as resources (from the info header on).
for f in "$OUT"/picture/*.bmp; do
  cp "$f" "$OUT/bmp_resource/file-$(basename "$f")"
  tail -c +15 "$f" > "$OUT/bmp_resource/resource-$(basename "$f" .bmp).dib"
done

# Animated GIFs: several frames, endless and counted loops, a transparent one, one with a local palette.
try -f lavfi -i "testsrc=s=40x30:r=10:d=0.5" -loop 0 "$OUT/gif_frames/endless.gif"
try -f lavfi -i "testsrc2=s=32x32:r=5:d=0.8" -loop 2 "$OUT/gif_frames/twice.gif"
try -f lavfi -i "testsrc=s=24x24:r=10:d=0.4" -vf "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(X,12),0,255)'" \
  "$OUT/gif_frames/transparent.gif"
try -f lavfi -i "mandelbrot=s=32x24:r=5" -t 0.6 -loop -1 -gifflags -offsetting "$OUT/gif_frames/once.gif"
cp "$OUT/picture/still.gif" "$OUT/gif_frames/still.gif" 2>/dev/null || true
cp "$OUT"/gif_frames/*.gif "$OUT/picture/" 2>/dev/null || true

# Media files, each behind the byte that picks its extension in the graph target
# (0 .mp4, 1 .mkv, 2 .avi, 3 .mp3, 4 .wav, 5 .ogg, 6 .flac, 7 .mpg, 8 .mov, 9 .webm).
V=(-f lavfi -i "testsrc=s=48x32:r=10:d=0.4")
A=(-f lavfi -i "sine=f=440:d=0.4:r=8000")
try "${V[@]}" "${A[@]}" -c:v mpeg4 -c:a aac -shortest "$TMP/a.mp4";        prefixed 0 "$TMP/a.mp4" "$OUT/graph_load/mpeg4-aac.mp4"
try "${V[@]}" "${A[@]}" -c:v libx264 -c:a aac -shortest "$TMP/b.mp4";      prefixed 0 "$TMP/b.mp4" "$OUT/graph_load/h264-aac.mp4"
try "${V[@]}" "${A[@]}" -c:v mpeg4 -c:a pcm_s16le "$TMP/c.mkv";             prefixed 1 "$TMP/c.mkv" "$OUT/graph_load/mpeg4-pcm.mkv"
try "${V[@]}" "${A[@]}" -c:v mjpeg -c:a pcm_u8 "$TMP/d.avi";                prefixed 2 "$TMP/d.avi" "$OUT/graph_load/mjpeg-pcm.avi"
try "${A[@]}" -c:a libmp3lame "$TMP/e.mp3";                                  prefixed 3 "$TMP/e.mp3" "$OUT/graph_load/tone.mp3"
try "${A[@]}" -c:a pcm_s16le "$TMP/f.wav";                                   prefixed 4 "$TMP/f.wav" "$OUT/graph_load/tone.wav"
try "${A[@]}" -c:a libvorbis "$TMP/g.ogg";                                   prefixed 5 "$TMP/g.ogg" "$OUT/graph_load/tone.ogg"
try "${A[@]}" -c:a flac "$TMP/h.flac";                                       prefixed 6 "$TMP/h.flac" "$OUT/graph_load/tone.flac"
try "${V[@]}" "${A[@]}" -c:v mpeg1video -r 25 -c:a mp2 -ar 32000 -shortest "$TMP/i.mpg"; prefixed 7 "$TMP/i.mpg" "$OUT/graph_load/mpeg1.mpg"
try "${V[@]}" -c:v mjpeg "$TMP/j.mov";                                       prefixed 8 "$TMP/j.mov" "$OUT/graph_load/mjpeg.mov"
try "${V[@]}" -c:v libvpx -b:v 50k "$TMP/k.webm";                            prefixed 9 "$TMP/k.webm" "$OUT/graph_load/vp8.webm"

# An ".mmf" file with an audio track, for the emulator's audio-track reader (Melody and Phrase_Audio).
try "${A[@]}" -ar 8000 -ac 1 -f mmf "$TMP/l.mmf"
prefixed 0 "$TMP/l.mmf" "$OUT/emulator/melody-audio.mmf"
prefixed 1 "$TMP/l.mmf" "$OUT/emulator/audio-audio.mmf"

for d in "$OUT"/*/; do
  n=$(find "$d" -type f -size +0 | wc -l)
  [ "$n" -gt 0 ] || { echo "fuzz-seeds: no seed written into $d" >&2; exit 1; }
done
