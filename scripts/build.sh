#!/usr/bin/env bash
# Configures and builds the whole tree into ${ZP_BUILD_DIR:-build}. Extra arguments go to CMake's
# configure step (for example -DZP_ASAN=ON).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ZP_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/setup-deps.sh"
JOBS="${ZP_JOBS:-$(nproc)}"
if [ ! -f "$BUILD/CMakeCache.txt" ] || [ $# -gt 0 ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${ZP_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
fi
cmake --build "$BUILD" -j "$JOBS"
