#!/usr/bin/env bash
# Installs the build with a DESTDIR, checks the installed layout, builds an MFC-style host (no main
# of its own, L"" literals) against it with CMake's package and with pkg-config (and the README's
# host with pkg-config), and runs both:
# on a MIDI file (the installed emulator plug-in must be found), and on a video under an Xvfb of
# our own with the SDL2 display, where X's own screen capture must show the host's window with
# the video in it, and a key press that quits while the video plays must end the process in 2 s.
#   check-install.sh BUILD SRC MIDI REGION_COLOUR LIBDIR
set -euo pipefail
BUILD="$1" SRC="$2" MIDI="$3" REGION_COLOUR="$4" LIBDIR="$5"
WORK="$(mktemp -d)"
XVFB_PID=""
cleanup() {
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "check-install: $*" >&2; exit 1; }

# --- The installed layout (staged with DESTDIR: the package is relocatable) ---------------------
DESTDIR="$WORK/stage" cmake --install "$BUILD" --prefix /zpv > /dev/null
PREFIX="$WORK/stage/zpv"
[ -d "$PREFIX/$LIBDIR" ] || fail "DESTDIR install wrote nothing under $PREFIX"
extra="$(cd "$PREFIX/$LIBDIR" && ls | grep -v -x -e 'libZorbelPlayerViewer\.so\(\.1\(\.0\.0\)\?\)\?' \
  -e cmake -e pkgconfig -e zorbelplayerviewer || true)"
[ -z "$extra" ] || fail "PREFIX/$LIBDIR holds more than the product library: $extra"
[ "$(ls "$PREFIX/bin")" = "zorbel-play" ] || fail "PREFIX/bin holds $(ls "$PREFIX/bin" | tr '\n' ' ')"
soname="$(readelf -d "$PREFIX/$LIBDIR/libZorbelPlayerViewer.so.1.0.0" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')"
[ "$soname" = "libZorbelPlayerViewer.so.1" ] || fail "product SONAME is '$soname'"
for f in libzp_win.so.1 libzp_display.so.1 libZorbelFilters.so.1 libM5_EmuMapi30.so libzp_afx_main.a; do
  [ -e "$PREFIX/$LIBDIR/zorbelplayerviewer/$f" ] || fail "private folder lacks $f"
done
[ -f "$PREFIX/$LIBDIR/cmake/ZorbelPlayerViewer/ZorbelPlayerViewerConfigVersion.cmake" ] || fail "no version file"
# The private libraries come without development links; only the plug-in has the plain name.
devlinks="$(cd "$PREFIX/$LIBDIR/zorbelplayerviewer" && ls | grep '\.so$' | grep -v -x libM5_EmuMapi30.so || true)"
[ -z "$devlinks" ] || fail "the private folder has development links: $devlinks"
for f in share/man/man1/zorbel-play.1 share/applications/zorbel-play.desktop share/icons/hicolor/scalable/apps/zorbel-play.svg \
         include/ZorbelPlayerViewer/ZorbelVersion.h; do
  [ -f "$PREFIX/$f" ] || fail "no $f installed"
done

# --- The host, built with each set of flags -----------------------------------------------------
# The consumer's project file is kept as a template so the test tree does not take it as its own.
mkdir -p "$WORK/src"
cp "$SRC/consumer/Host.cpp" "$WORK/src/"
cp "$SRC/consumer/CMakeLists.txt.in" "$WORK/src/CMakeLists.txt"
cmake -S "$WORK/src" -B "$WORK/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$PREFIX" > /dev/null
cmake --build "$WORK/consumer" > /dev/null
export PKG_CONFIG_PATH="$PREFIX/$LIBDIR/pkgconfig"
# shellcheck disable=SC2046
c++ -std=c++20 "$SRC/consumer/Host.cpp" -o "$WORK/consumer-pc" $(pkg-config --cflags --libs zorbelplayerviewer)
HOSTS=("$WORK/consumer/consumer" "$WORK/consumer-pc")
# The README's host builds as it is shown.
awk '/^```cpp/ { f = 1; next } /^```/ { if (f) exit } f' "$SRC/../../README.md" > "$WORK/readme-host.cpp"
[ -s "$WORK/readme-host.cpp" ] || fail "no host example in the README"
# shellcheck disable=SC2046
c++ -std=c++20 -Wall -Wextra -Werror "$WORK/readme-host.cpp" -o "$WORK/readme-host" $(pkg-config --cflags --libs zorbelplayerviewer) ||
  fail "the README's host does not build"
# The headers are the same for clang, where it is installed.
if command -v clang++ > /dev/null; then
  # shellcheck disable=SC2046
  clang++ -std=c++20 -Wall -Wextra -Werror "$WORK/readme-host.cpp" -o "$WORK/readme-host-clang" $(pkg-config --cflags --libs zorbelplayerviewer) ||
    fail "the README's host does not build with clang"
fi

for exe in "${HOSTS[@]}"; do
  out="$(ZP_DISPLAY=headless ZP_AUDIO=null "$exe" --duration "$MIDI")"
  [ "$out" -gt 0 ] 2>/dev/null || fail "$exe: ringtone length '$out'"
done

# --- Real windows on an X display ---------------------------------------------------------------
# A video whose left half is red and right half blue, long enough to be playing when we quit.
VIDEO="$WORK/halves.mp4"
ffmpeg -v error -f lavfi -i color=c=red:s=320x240:r=25:d=20 \
  -vf drawbox=x=160:y=0:w=160:h=240:color=blue:t=fill -c:v mpeg4 -q:v 2 -pix_fmt yuv420p "$VIDEO"

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3> "$WORK/display" 2> "$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=":$(head -n1 "$WORK/display")"

# shellcheck source=wait-gone.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait-gone.sh"

QUIT_SLOW=""
# The first host is closed ('q': its windows are destroyed, then the loop ends), the second quits
# with its windows still there (Esc).
KEYS=(q Escape)
for i in "${!HOSTS[@]}"; do
  exe="${HOSTS[$i]}"
  ZP_DISPLAY=sdl ZP_AUDIO=null "$exe" "$VIDEO" > "$WORK/host.log" 2>&1 &
  pid=$!
  win="$(timeout 30 xdotool search --sync --onlyvisible --name 'Zorbel consumer' | head -n1)" ||
    fail "$exe: no window of the host on the X display ($(cat "$WORK/host.log"))"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  [ "$WIDTH" -eq 320 ] && [ "$HEIGHT" -eq 240 ] || fail "$exe: X window is ${WIDTH}x${HEIGHT}"
  # The screen as the X server has it: the left half of the window red, the right half blue.
  shown=""
  for _ in $(seq 60); do
    import -window root "$WORK/screen.png" || fail "no capture of the X screen"
    read -r lr lg lb < <("$REGION_COLOUR" "$WORK/screen.png" $(( X + 40 )) $(( Y + 60 )) 80 120) ||
      fail "cannot read the capture's left half"
    read -r rr rg rb < <("$REGION_COLOUR" "$WORK/screen.png" $(( X + 200 )) $(( Y + 60 )) 80 120) ||
      fail "cannot read the capture's right half"
    if [ "$lr" -gt 180 ] && [ "$lg" -lt 80 ] && [ "$lb" -lt 80 ] &&
       [ "$rb" -gt 180 ] && [ "$rr" -lt 80 ] && [ "$rg" -lt 80 ]; then
      shown=1
      break
    fi
    sleep 0.25
  done
  [ -n "$shown" ] || fail "$exe: the X screen shows no video in the window (left $lr,$lg,$lb right $rr,$rg,$rb)"
  kill -0 "$pid" 2>/dev/null || fail "$exe: ended before it was asked to quit"
  # Quit while the video plays: a key press on the window.
  xdotool mousemove --sync $(( X + 160 )) $(( Y + 120 ))
  xdotool windowfocus "$win" 2>/dev/null || true
  xdotool key "${KEYS[$i]}"
  if ! took="$(wait_gone "$pid" 2)"; then
    QUIT_SLOW+="$exe still running ${took} ms after quitting; "
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  else
    status=0
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || fail "$exe: quitting ended with status $status ($(cat "$WORK/host.log"))"
  fi
done
[ -z "$QUIT_SLOW" ] || fail "quitting while the video plays: $QUIT_SLOW"

# Without its display backend the host's frame is refused, with one line saying why.
mv "$PREFIX/$LIBDIR/zorbelplayerviewer/libzp_display.so.1" "$WORK/display-away.so"
status=0
ZP_DISPLAY=sdl ZP_AUDIO=null timeout 60 "${HOSTS[0]}" "$VIDEO" > "$WORK/host.log" 2>&1 || status=$?
mv "$WORK/display-away.so" "$PREFIX/$LIBDIR/zorbelplayerviewer/libzp_display.so.1"
[ "$status" -ne 124 ] || fail "without a display backend the host did not end"
[ "$(grep -c 'no display backend' "$WORK/host.log")" -eq 1 ] ||
  fail "without a display backend: expected one line saying so, got: $(cat "$WORK/host.log")"
echo ok
