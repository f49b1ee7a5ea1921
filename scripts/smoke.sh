#!/usr/bin/env bash
# The platform smoke program: sets up, builds and runs it: a frame window with a child, painted and saved as
# out/smoke.png. Headless by default; ZP_DISPLAY=sdl opens a real window (under Xvfb when there
# is no display and xvfb-run is installed). Extra arguments go to zp-smoke (--seconds N, --out F).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ZP_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/setup-deps.sh"
bash "$ROOT/scripts/build.sh"
OUT="$ROOT/out/smoke.png"
mkdir -p "$ROOT/out"
if [ "${ZP_DISPLAY:-headless}" = "sdl" ]; then
  if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$BUILD/bin/zp-smoke" --sdl --out "$OUT" "$@"
  fi
  exec "$BUILD/bin/zp-smoke" --sdl --out "$OUT" "$@"
fi
ZP_DISPLAY=headless exec "$BUILD/bin/zp-smoke" --out "$OUT" "$@"
