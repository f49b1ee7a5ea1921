#!/usr/bin/env bash
# The main job: installs what is missing, builds, and plays FILE (or the bundled sample) in
# zorbel-play. Options before the file go to zorbel-play (see zorbel-play --help). Without a
# display it plays headless for a few seconds, prints its progress and writes a screenshot.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ZP_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/build.sh"
BIN="$BUILD/bin/zorbel-play"
if [ $# -eq 0 ]; then
  set -- "$BUILD/sample/sample.mp4"
  [ -s "$1" ] || bash "$ROOT/scripts/make-sample.sh" "$BUILD/sample" > /dev/null
  echo "play: no file given, playing the bundled sample $1" >&2
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$BIN" "$@"
fi
mkdir -p "$ROOT/out"
SHOT="$ROOT/out/screenshot.png"
echo "play: no display; playing headless for 3 s, screenshot at $SHOT" >&2
exec "$BIN" --headless --play-for 3 --screenshot "$SHOT" "$@"
