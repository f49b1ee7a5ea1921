#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan; ${ZP_FUZZ_BUILD:-build-fuzz})
# and runs one of them for a while:
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]   e.g. scripts/fuzz.sh sami 600 -fork=2
#   scripts/fuzz.sh all MINUTES                             every target in turn, MINUTES each (nightly)
#   scripts/fuzz.sh merge TARGET                            minimise BUILD/corpus/TARGET into fuzz/corpus/TARGET
#   scripts/fuzz.sh list                                    the targets
# Seeds are written by scripts/fuzz-seeds.sh into BUILD/seeds/TARGET; the corpus grows in
# BUILD/corpus/TARGET, starting from the kept corpus fuzz/corpus/TARGET; a crashing, leaking or
# hanging input (more than 2 s) lands in BUILD/artifacts/TARGET and the run exits non-zero. Once
# its cause is mended, keep the input in fuzz/regressions/TARGET. The ordinary suite replays
# fuzz/corpus and fuzz/regressions.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${ZP_FUZZ_BUILD:-$ROOT/build-fuzz}"
TARGETS=(sami picture gif_frames emulator graph_load bmp_resource)

if [ "${1:-}" = "list" ]; then
  printf '%s\n' "${TARGETS[@]}"
  exit 0
fi
if [ "${1:-}" = "all" ]; then
  if ! [[ "${2:-}" =~ ^[0-9]+$ ]]; then
    echo "usage: scripts/fuzz.sh all MINUTES" >&2
    exit 2
  fi
  failed=()
  for t in "${TARGETS[@]}"; do
    echo "== $t: $2 minutes" >&2
    bash "$0" "$t" $(($2 * 60)) || failed+=("$t")
  done
  if [ ${#failed[@]} -gt 0 ]; then
    echo "failed: ${failed[*]} (inputs in ${ZP_FUZZ_BUILD:-build-fuzz}/artifacts/)" >&2
    exit 1
  fi
  exit 0
fi
MERGE=0
if [ "${1:-}" = "merge" ]; then
  MERGE=1
  shift
  set -- "${1:-}" 0
fi
if [ $# -lt 2 ] || ! [[ " ${TARGETS[*]} " == *" $1 "* ]] || ! [[ "$2" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS [libFuzzer options]   (TARGET: ${TARGETS[*]})" >&2
  exit 2
fi
TARGET="$1"
SECONDS_TO_RUN="$2"
shift 2

bash "$ROOT/scripts/setup-deps.sh" --fuzz
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZP_FUZZ=ON -DZP_BUILD_TESTS=OFF -DZP_BUILD_BENCH=OFF >/dev/null
fi
# Several runs may start at once: one build at a time.
exec 9>"$BUILD/.build-lock"
flock 9
cmake --build "$BUILD" -j "${ZP_JOBS:-4}" >/dev/null
if [ ! -d "$BUILD/seeds/$TARGET" ]; then
  rm -rf "$BUILD/seeds.tmp.$$"
  bash "$ROOT/scripts/fuzz-seeds.sh" "$BUILD/seeds.tmp.$$" "$BUILD/bin/zp_fuzz_seeds"
  mkdir -p "$BUILD/seeds"
  for d in "$BUILD/seeds.tmp.$$"/*; do
    [ -d "$BUILD/seeds/$(basename "$d")" ] || mv "$d" "$BUILD/seeds/"
  done
  rm -rf "$BUILD/seeds.tmp.$$"
fi
flock -u 9

CORPUS="$BUILD/corpus/$TARGET"
ARTIFACTS="$BUILD/artifacts/$TARGET"
mkdir -p "$CORPUS" "$ARTIFACTS"
SUPP="$ROOT/tests/sanitizers"
export ZP_DISPLAY=headless ZP_AUDIO=null
export ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=1:abort_on_error=1:symbolize=1:allocator_may_return_null=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$SUPP/ubsan.supp"
REGRESSIONS=()
[ -d "$ROOT/fuzz/regressions/$TARGET" ] && REGRESSIONS=("$ROOT/fuzz/regressions/$TARGET")
KEPT="$ROOT/fuzz/corpus/$TARGET"
cd "$ARTIFACTS"
if [ "$MERGE" = 1 ]; then
  # The kept corpus: the smallest set of inputs of at most ZP_FUZZ_KEEP_LEN bytes (1024) that
  # covers what the grown corpus, the seeds and the kept corpus cover together.
  mkdir -p "$KEPT"
  NEW="$BUILD/merge.$TARGET.$$"
  rm -rf "$NEW" && mkdir -p "$NEW"
  "$BUILD/bin/fuzz_$TARGET" -merge=1 -timeout=2 -rss_limit_mb=4096 -max_len="${ZP_FUZZ_KEEP_LEN:-1024}" -detect_leaks=0 \
    "$NEW" "$KEPT" "$CORPUS" "$BUILD/seeds/$TARGET"
  rm -rf "$KEPT" && mv "$NEW" "$KEPT"
  echo "fuzz/corpus/$TARGET: $(ls "$KEPT" | wc -l) inputs, $(du -sk "$KEPT" | cut -f1) KB" >&2
  exit 0
fi
[ -d "$KEPT" ] && REGRESSIONS+=("$KEPT")
exec "$BUILD/bin/fuzz_$TARGET" -timeout=2 -rss_limit_mb=4096 -max_total_time="$SECONDS_TO_RUN" -detect_leaks=1 \
  -max_len=262144 -print_final_stats=1 -artifact_prefix="$ARTIFACTS/" "$@" \
  "$CORPUS" "$BUILD/seeds/$TARGET" "${REGRESSIONS[@]}"
