#!/usr/bin/env bash
# The suite under the sanitizers, as CI runs it:
#   scripts/sanitize.sh asan [ctest args]   AddressSanitizer + UBSan build (build-asan), every test;
#                                           the stress tests in their short form
#   scripts/sanitize.sh tsan [ctest args]   ThreadSanitizer build (build-tsan), the threading tests
# A sanitizer report fails its test (children started by a test inherit the same options, so a
# report in a child fails it too). The suppression files in tests/sanitizers/ name the third-party
# libraries they cover and why.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
MODE="${1:-}"
shift || true
SUPP="$ROOT/tests/sanitizers"
JOBS="${ZP_JOBS:-$(nproc)}"
export ZP_STRESS_CYCLES="${ZP_STRESS_CYCLES:-60}"

# Tests that open real windows have SDL2 present them without GL: the GL drivers it would load
# otherwise are unloaded before the leak check, leaving leaks no module name can match.
export SDL_FRAMEBUFFER_ACCELERATION=0 SDL_RENDER_DRIVER=software

case "$MODE" in
asan)
  BUILD="${ZP_ASAN_BUILD:-$ROOT/build-asan}"
  ZP_BUILD_DIR="$BUILD" bash "$ROOT/scripts/build.sh" -DZP_ASAN=ON -DZP_TSAN=OFF -DZP_BUILD_BENCH=OFF
  export ZP_TEST_TIME_SCALE=3  # how much slower the build runs, for tests that bound a duration
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
  export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$SUPP/ubsan.supp"
  cd "$BUILD"
  ctest --output-on-failure --no-tests=error -j "$JOBS" --timeout 900 "$@"
  ;;
tsan)
  BUILD="${ZP_TSAN_BUILD:-$ROOT/build-tsan}"
  ZP_BUILD_DIR="$BUILD" bash "$ROOT/scripts/build.sh" -DZP_TSAN=ON -DZP_ASAN=OFF -DZP_BUILD_BENCH=OFF
  export ZP_TEST_TIME_SCALE=5
  export TSAN_OPTIONS="suppressions=$SUPP/tsan.supp:second_deadlock_stack=1:history_size=4:halt_on_error=0"
  # The threading tests: timers, cross-thread messages and waits, the streaming threads of every
  # filter and renderer, the players, the GIF thread, the emulator's callbacks and lanes, the host
  # and the application quitting while they play, the visualization's drawing threads, the C
  # interface's viewer threads and the native embedder's.
  THREADED='MultimediaTimerTest|MessageTest|QueueWaitTest|ThreadTest|WaitTest|CriticalSectionTest|AfxThreads'
  THREADED+='|GraphBuildingTest|VideoRendererTest|DSoundRendererTest|DecoderStartTest|SourceFailureTest'
  THREADED+='|ThreadedScalerTest|OverlayMixerTest|Vmr9Test|AudioEQFilterTest|SubTitleFilterTest'
  THREADED+='|PlayerTest|GifCtrlTest|ImageKitPlayback|EmulatorPlay|EmulatorLanes|EmulatorDevice'
  THREADED+='|RingtonePlayerTest|RingtoneHostTest|HostTest|ZorbelPlayCli|ZorbelPlayWindow|DestroyWhilePlayingTest|CycleStressTest|FaultTest'
  THREADED+='|VisualWindowTest|VisualPlaybackTest|ZorbelPlayVisual|EveryMediumAndEnding/QuitWhilePlaying|WindowTest'
  THREADED+='|ViewerTest|ViewerLifeTest|EmbedTest'
  # Left out, each for a reason of its own (see the note beside each):
  #  - measures real-time sound or frame timing, which ThreadSanitizer's slowdown breaks:
  SKIP='ZorbelPlayCli\.AudioCaptureIsTheToneForAsLongAsItPlayed'
  SKIP+='|VideoRendererTest\.PresentsEachFrameAtItsTime|HostTest\.MediaPlayTogglesAndTheSurfaceShowsTheFrames'
  #  - the test reads the host's surface while the GIF thread draws into it, without the lock
  #    the drawing takes (a race of the test, not of the control):
  SKIP+='|GifCtrlTest\.PlayComposesOnItsThreadAndStopEndsIt'
  cd "$BUILD"
  ctest --output-on-failure --no-tests=error -j "$JOBS" --timeout 900 -R "^($THREADED)\." -E "^($SKIP)\$" "$@"
  ;;
*)
  echo "usage: scripts/sanitize.sh asan|tsan [ctest arguments]" >&2
  exit 2
  ;;
esac
