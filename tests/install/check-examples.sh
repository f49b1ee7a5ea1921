#!/usr/bin/env bash
# Installs the build with a DESTDIR and checks what a host of the C interface meets there: the
# headers compile clean (zorbel_viewer.h as C99, and beside <X11/Xmd.h> and QtDBus as C++17;
# ZorbelPlayWnd.h beside QtDBus), and each example of examples/ builds against the prefix with
# pkg-config and runs on an Xvfb of our own: X's own screen capture shows the video inside the
# host's window (xwininfo -tree shows the viewer's window under the host's), the picture follows
# a resize of the host window, a click inside the viewer comes back as an event, and closing the
# host while the video plays ends the process within 2 s. The Python example plays to its end.
#   check-examples.sh BUILD SRC REGION_COLOUR X11_CLOSE
set -euo pipefail
BUILD="$1" SRC="$2" REGION_COLOUR="$3" X11_CLOSE="$4"
EXAMPLES="$SRC/examples"
WORK="$(mktemp -d)"
XVFB_PID=""
HOST_PID=""
cleanup() {
  [ -n "$HOST_PID" ] && kill -9 "$HOST_PID" 2>/dev/null || true
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "check-examples: $*" >&2; exit 1; }

DESTDIR="$WORK/stage" cmake --install "$BUILD" --prefix /zpv > /dev/null
PREFIX="$WORK/stage/zpv"
export PKG_CONFIG_PATH="$PREFIX/lib/pkgconfig"
pkg-config --exists zorbelviewer || fail "no zorbelviewer.pc"
case "$(pkg-config --cflags zorbelviewer)" in
  *platform*) fail "zorbelviewer's flags reach the platform headers: $(pkg-config --cflags zorbelviewer)" ;;
esac
case "$(pkg-config --cflags zorbelplayerviewer)" in
  *-std=*) fail "zorbelplayerviewer's flags force a standard: $(pkg-config --cflags zorbelplayerviewer)" ;;
esac

# --- Headers ---------------------------------------------------------------------------------
cat > "$WORK/c99.c" <<'EOF'
#include <zorbel_viewer.h>
#include <stdio.h>
int main(void) {
    zorbel_viewer* v = NULL;
    zorbel_event ev;
    if (zorbel_version() != ZORBEL_VERSION) return 1;
    if (zorbel_viewer_create(ZORBEL_PARENT_NONE, &v) != ZORBEL_OK) return 2;
    if (zorbel_viewer_open(v, "/nonexistent.mp4", ZORBEL_TYPE_FROM_FILE) != ZORBEL_ERROR_FILE_NOT_FOUND) return 3;
    if (zorbel_viewer_wait_event(v, 0, &ev) != ZORBEL_OK || ev.id != ZORBEL_EVENT_NONE) return 4;
    if (zorbel_viewer_destroy(v) != ZORBEL_OK || zorbel_viewer_play(v) != ZORBEL_ERROR_INVALID_VIEWER) return 5;
    puts(zorbel_error_string(ZORBEL_ERROR_INVALID_VIEWER));
    return 0;
}
EOF
# shellcheck disable=SC2046
cc -std=c99 -pedantic -Wall -Wextra -Werror "$WORK/c99.c" -o "$WORK/c99" $(pkg-config --cflags --libs zorbelviewer) ||
  fail "zorbel_viewer.h does not compile as C99"
ZP_AUDIO=null "$WORK/c99" > "$WORK/c99.out" || fail "the C99 host failed with status $?"

cat > "$WORK/cxx17.cpp" <<'EOF'
#include <zorbel_viewer.h>
#include <X11/Xmd.h>
#include <QtDBus/QtDBus>
int main() { BOOL b = 1; QDBusMessage m; return zorbel_version() == ZORBEL_VERSION && b ? 0 : 1; }
EOF
# shellcheck disable=SC2046
c++ -std=c++17 -fPIC -Wall -Wextra -Werror -c "$WORK/cxx17.cpp" -o "$WORK/cxx17.o" \
  $(pkg-config --cflags zorbelviewer Qt5DBus x11) || fail "zorbel_viewer.h beside Xmd.h and QtDBus does not compile"

# A C++ host of the class that also uses QtDBus ("interface" is a name there) and names of its own.
cat > "$WORK/mfc-qt.cpp" <<'EOF'
#include <ZorbelPlayWnd.h>
#include <QtDBus/QtDBus>
struct Log { int ERROR = 0; int SendMessage(int in) { return in + ERROR; } };
int main() { Log log; CZorbelPlayWnd* p = nullptr; return log.SendMessage(p ? 1 : 0); }
EOF
for cxx in g++ clang++; do
  command -v "$cxx" > /dev/null || continue
  # shellcheck disable=SC2046
  "$cxx" -std=c++20 -fPIC -Wall -Wextra -Werror -c "$WORK/mfc-qt.cpp" -o "$WORK/mfc-qt.o" \
    $(pkg-config --cflags zorbelplayerviewer Qt5DBus) || fail "ZorbelPlayWnd.h beside QtDBus does not compile with $cxx"
done
# BOOL is the system's int; the remedy ZorbelPlayWnd.h gives for <X11/Xmd.h>'s byte BOOL works.
cat > "$WORK/xmd.cpp" <<'EOF'
#include <ZorbelPlayWnd.h>
#define BOOL XBOOL
#include <X11/Xmd.h>
#undef BOOL
int main() { BOOL b = TRUE; XBOOL x = 1; return sizeof(b) == sizeof(int) && sizeof(x) == 1 ? 0 : 1; }
EOF
# shellcheck disable=SC2046
c++ -std=c++20 -Wall -Wextra -Werror -fsyntax-only "$WORK/xmd.cpp" $(pkg-config --cflags zorbelplayerviewer x11) ||
  fail "the documented remedy for <X11/Xmd.h> beside ZorbelPlayWnd.h does not compile"
if c++ -std=c++17 -fsyntax-only "$WORK/mfc-qt.cpp" $(pkg-config --cflags zorbelplayerviewer Qt5DBus) 2> "$WORK/cxx17.err"; then
  fail "ZorbelPlayWnd.h compiled below C++20"
fi
grep -q "needs C++20" "$WORK/cxx17.err" || fail "below C++20, no clear #error: $(head -3 "$WORK/cxx17.err")"

# The README's C host builds as it is shown.
awk '/^```c$/ { f = 1; next } /^```/ { if (f) exit } f' "$SRC/README.md" > "$WORK/readme-c.c"
[ -s "$WORK/readme-c.c" ] || fail "no C example in the README"
printf 'int main(void) { return play_in(0, "/nonexistent.mp4") == ZORBEL_ERROR_FILE_NOT_FOUND ? 0 : 1; }\n' >> "$WORK/readme-c.c"
# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror "$WORK/readme-c.c" -o "$WORK/readme-c" $(pkg-config --cflags --libs zorbelviewer) ||
  fail "the README's C host does not build"
ZP_AUDIO=null "$WORK/readme-c" > /dev/null 2>&1 || fail "the README's C host gave the wrong result"

# --- The examples, built as their comments say -----------------------------------------------
# shellcheck disable=SC2046
cc -Wall -Wextra "$EXAMPLES/gtk/viewer-gtk.c" -o "$WORK/viewer-gtk" $(pkg-config --cflags --libs gtk+-3.0 zorbelviewer) ||
  fail "the GTK example does not build"
# shellcheck disable=SC2046
c++ -std=c++17 -fPIC -Wall -Wextra "$EXAMPLES/qt/viewer-qt.cpp" -o "$WORK/viewer-qt" \
  $(pkg-config --cflags --libs Qt5Widgets zorbelviewer) || fail "the Qt example does not build"
# shellcheck disable=SC2046
cc -Wall -Wextra "$EXAMPLES/xlib/viewer-xlib.c" -o "$WORK/viewer-xlib" $(pkg-config --cflags --libs x11 zorbelviewer) ||
  fail "the Xlib example does not build"

# --- On an X display -------------------------------------------------------------------------
VIDEO="$WORK/halves.mp4"
ffmpeg -v error -f lavfi -i color=c=red:s=320x240:r=25:d=20 \
  -vf drawbox=x=160:y=0:w=160:h=240:color=blue:t=fill -c:v mpeg4 -q:v 2 -pix_fmt yuv420p "$VIDEO"
SHORT="$WORK/short.mp4"
ffmpeg -v error -f lavfi -i color=c=green:s=160x120:r=25:d=1.5 -c:v mpeg4 -pix_fmt yuv420p "$SHORT"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$WORK/display" 2> "$WORK/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
export DISPLAY=":$(head -n1 "$WORK/display")"
export ZP_AUDIO=null XDG_RUNTIME_DIR="$WORK"

# The viewer window's geometry: sets VX VY VW VH (screen position and size).
viewer_geometry() {
  local info
  info="$(xwininfo -id "$1")" || return 1
  VX="$(sed -n 's/.*Absolute upper-left X: *//p' <<< "$info")"
  VY="$(sed -n 's/.*Absolute upper-left Y: *//p' <<< "$info")"
  VW="$(sed -n 's/.*Width: *//p' <<< "$info")"
  VH="$(sed -n 's/.*Height: *//p' <<< "$info")"
}
# True when the screen shows the halves video centred in the viewer window (left red, right blue).
shows_video() {
  local cx=$(( VX + VW / 2 )) cy=$(( VY + VH / 2 )) lr lg lb rr rg rb
  import -window root "$WORK/screen.png" 2> /dev/null || return 1
  read -r lr lg lb < <("$REGION_COLOUR" "$WORK/screen.png" $(( cx - 120 )) $(( cy - 30 )) 60 60) || return 1
  read -r rr rg rb < <("$REGION_COLOUR" "$WORK/screen.png" $(( cx + 60 )) $(( cy - 30 )) 60 60) || return 1
  SEEN="left $lr,$lg,$lb right $rr,$rg,$rb"
  [ "$lr" -gt 180 ] && [ "$lg" -lt 80 ] && [ "$lb" -lt 80 ] && [ "$rb" -gt 180 ] && [ "$rr" -lt 80 ] && [ "$rg" -lt 80 ]
}
eventually() {
  for _ in $(seq 80); do "$@" && return 0; sleep 0.1; done
  return 1
}
# shellcheck source=wait-gone.sh
source "$(dirname "${BASH_SOURCE[0]}")/wait-gone.sh"

for example in viewer-gtk viewer-qt viewer-xlib; do
  exe="$WORK/$example"
  "$exe" "$VIDEO" > "$WORK/$example.out" 2> "$WORK/$example.err" &
  HOST_PID=$!
  eventually grep -q '^viewer-window' "$WORK/$example.out" ||
    fail "$example: no viewer ($(cat "$WORK/$example.err"))"
  host="$(sed -n 's/^host-window //p' "$WORK/$example.out")"
  viewer="$(sed -n 's/^viewer-window //p' "$WORK/$example.out")"
  # The viewer's X window lies under the host's.
  xwininfo -tree -id "$host" | grep -q "^ *$viewer " ||
    fail "$example: viewer window $viewer is not under host window $host: $(xwininfo -tree -id "$host")"
  viewer_geometry "$viewer"
  eventually shows_video || fail "$example: the screen shows no video in the viewer at ${VX},${VY} ${VW}x${VH} ($SEEN)"
  # The picture follows the host window's new size.
  old_w=$VW
  xdotool windowsize "$host" 800 600
  eventually bash -c "xwininfo -id $viewer | grep -q 'Width: $(( old_w + 320 ))'" ||
    fail "$example: the viewer did not follow the host's size ($(xwininfo -id "$viewer" | grep -E 'Width|Height'))"
  viewer_geometry "$viewer"
  eventually shows_video || fail "$example: after the resize no video in the viewer at ${VX},${VY} ${VW}x${VH} ($SEEN)"
  # A click inside the viewer is an event of the viewer.
  xdotool mousemove --sync $(( VX + 30 )) $(( VY + 20 )) click 1
  eventually grep -q "^event mouse down 0 30 20" "$WORK/$example.out" ||
    fail "$example: no mouse event for the click ($(grep event "$WORK/$example.out" | tail -3))"
  # Closing the host while the video plays.
  "$X11_CLOSE" "$host"
  took="$(wait_gone "$HOST_PID" 2)" || fail "$example: still running ${took} ms after its window was closed"
  status=0
  wait "$HOST_PID" || status=$?
  HOST_PID=""
  [ "$status" -eq 0 ] || fail "$example: ended with status $status ($(cat "$WORK/$example.err"))"
done

# The Python example: a top-level window of the viewer's own, played to its end.
status=0
ZORBEL_VIEWER_LIBRARY="$PREFIX/lib/libZorbelPlayerViewer.so.1" timeout 30 \
  python3 "$EXAMPLES/python/viewer.py" "$SHORT" > "$WORK/python.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the Python example ended with status $status: $(tail -3 "$WORK/python.out")"
[ "$(tail -n1 "$WORK/python.out")" = "end" ] || fail "the Python example did not play to the end: $(tail -3 "$WORK/python.out")"
grep -q "^position" "$WORK/python.out" || fail "the Python example saw no position"
echo ok
