#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Pass -L unit (or integration)
# to run one label only; other arguments go to ctest.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ZP_BUILD_DIR:-$ROOT/build}"
bash "$ROOT/scripts/build.sh"
JOBS="${ZP_JOBS:-$(nproc)}"
cd "$BUILD"
ctest --output-on-failure --no-tests=error -j "$JOBS" --timeout 600 "$@"
