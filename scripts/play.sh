#!/usr/bin/env bash
# Installs the dependencies, builds the tree and runs the host application zorbel-play on FILE, or
# on the bundled sample (a short video with sound and a Korean/English .SMI beside it, made at
# build time) when no file is given. Options after the file go to zorbel-play (see --help).
# Without a display it plays headless: the progress shows on the terminal and a screenshot of the
# last picture is written to out/zorbel-play.png.
#   bash scripts/play.sh [FILE] [OPTIONS...]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ZP_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/setup-deps.sh"
# Only what the player needs: the application, the library and the plug-ins it loads.
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${ZP_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
fi
cmake --build "$BUILD" --target zorbel-play -j "${ZP_JOBS:-$(nproc)}"
PLAYER="$BUILD/bin/zorbel-play"

if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  FILE="$1"
  shift
else
  FILE="$BUILD/sample/sample.mp4"
  # Written once by our own script (ffmpeg's test picture and tone, and a SAMI file).
  bash "$ROOT/scripts/make-sample.sh" "$BUILD/sample" >/dev/null
  echo "zorbel-play: no file given, playing the bundled sample $FILE" >&2
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${ZP_DISPLAY:-sdl}" != "headless" ]; then
  exec "$PLAYER" "$@" "$FILE"
fi
SHOT="$ROOT/out/zorbel-play.png"
mkdir -p "$ROOT/out"
echo "zorbel-play: no display here, playing headless (the screenshot goes to $SHOT)" >&2
exec "$PLAYER" --headless --screenshot "$SHOT" "$@" "$FILE"
