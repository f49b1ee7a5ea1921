#!/usr/bin/env bash
# Builds the Debian packages from a copy of the source tree as Debian does (dpkg-buildpackage with
# debhelper and the default hardened flags), then checks them: lintian finds no error, warning or
# missing hardening; every file is in the package it belongs to; the control data (sections,
# dependencies, maintainer, descriptions, version, shlibs, ldconfig trigger) are as a library is
# split; the runtime and the program, extracted into a scratch root, play the bundled sample and
# give a ringtone's length; the README's host and the install test's host build against the
# extracted development package; and every version number agrees with the project's.
#   check-package.sh SRC MIDI REGION_COLOUR PROJECT_VERSION
set -euo pipefail
SRC="$1" MIDI="$2" REGION_COLOUR="$3" PROJECT_VERSION="$4"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

# --- Build ---------------------------------------------------------------------------------------
# dpkg-buildpackage writes the packages beside the source folder, so it builds a copy: the files
# git knows (committed or not, less the ignored build folders), or the whole tree without them.
TREE="$WORK/zorbelplayerviewer"
mkdir -p "$TREE"
if git -C "$SRC" rev-parse --show-toplevel > /dev/null 2>&1; then
  # A file deleted but not yet committed is left out.
  (cd "$SRC" && git ls-files -co --exclude-standard -z | tar --null -T - --ignore-failed-read -cf - 2> /dev/null) |
    tar -C "$TREE" -xf -
else
  tar -C "$SRC" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$TREE" -xf -
fi
export DEB_BUILD_OPTIONS="parallel=${ZP_JOBS:-3}"
command -v ccache > /dev/null && export ZP_CCACHE=1
(cd "$TREE" && dpkg-buildpackage -us -uc -b) > "$WORK/build.log" 2>&1 ||
  fail "dpkg-buildpackage failed: $(tail -n 30 "$WORK/build.log")"
declare -A DEB
for pkg in libzorbelplayerviewer1 libzorbelplayerviewer-dev zorbel-play; do
  DEB[$pkg]="$(ls "$WORK/${pkg}_"*.deb 2> /dev/null | head -n1)"
  [ -f "${DEB[$pkg]}" ] || fail "no package $pkg was built: $(ls "$WORK")"
done

# --- Lintian -------------------------------------------------------------------------------------
# Every package built (the debugging symbols too); an error, a warning or a hardening tag fails.
lintian --fail-on error,warning -EvIL +pedantic --tag-display-limit 0 "$WORK"/*.deb > "$WORK/lintian.log" 2>&1 ||
  fail "lintian: $(grep -v -e '^N:' -e 'root privileges' "$WORK/lintian.log")"
bad="$(grep -E '^[EWIPX]: .*hardening-' "$WORK/lintian.log" || true)"
[ -z "$bad" ] || fail "lintian: $bad"

# --- Control data --------------------------------------------------------------------------------
field() { dpkg-deb -f "${DEB[$1]}" "$2"; }
VERSION="$(field libzorbelplayerviewer1 Version)"
[ "$VERSION" = "$PROJECT_VERSION-1" ] || fail "package version $VERSION, project $PROJECT_VERSION"
for pkg in "${!DEB[@]}"; do
  [ "$(field "$pkg" Version)" = "$VERSION" ] || fail "$pkg has version $(field "$pkg" Version)"
  maint="$(field "$pkg" Maintainer)"
  grep -q -E '^[^<]+ <[^@<>]+@[a-z0-9-]+(\.[a-z0-9-]+)+>$' <<< "$maint" && ! grep -q localhost <<< "$maint" ||
    fail "$pkg: maintainer '$maint' is not a project address"
  long="$(field "$pkg" Description | tail -n +2 | grep -c -v '^ \.$' || true)"
  [ "$long" -ge 3 ] || fail "$pkg: the long description has $long lines"
done
declare -A SECTION=([libzorbelplayerviewer1]=libs [libzorbelplayerviewer-dev]=libdevel [zorbel-play]=video)
for pkg in "${!SECTION[@]}"; do
  [ "$(field "$pkg" Section)" = "${SECTION[$pkg]}" ] || fail "$pkg is in section $(field "$pkg" Section)"
done
for pkg in libzorbelplayerviewer-dev zorbel-play; do
  grep -q "libzorbelplayerviewer1 (= $VERSION)" <<< "$(field "$pkg" Depends)" ||
    fail "$pkg does not depend on the runtime of its version: $(field "$pkg" Depends)"
done
# Opened by name at run time, so invisible to dpkg-shlibdeps: FluidSynth, a SoundFont and a font.
RUNTIME_DEPENDS="$(field libzorbelplayerviewer1 Depends)"
for dep in libfluidsynth3 fonts-dejavu-core libavcodec libSDL2 libass; do
  grep -q -i "$dep" <<< "$RUNTIME_DEPENDS" || fail "the runtime does not depend on $dep: $RUNTIME_DEPENDS"
done
grep -q -e fluid-soundfont-gm -e timgm6mb-soundfont <<< "$RUNTIME_DEPENDS" || fail "no SoundFont declared: $RUNTIME_DEPENDS"
CONTROL="$WORK/control"
dpkg-deb -e "${DEB[libzorbelplayerviewer1]}" "$CONTROL"
grep -q -x 'activate-noawait ldconfig' "$CONTROL/triggers" || fail "the runtime has no ldconfig trigger"
grep -q -x "libZorbelPlayerViewer 1 libzorbelplayerviewer1 (>= $PROJECT_VERSION)" "$CONTROL/shlibs" ||
  fail "the shlibs file does not name the library: $(cat "$CONTROL/shlibs")"
for script in postinst postrm; do
  [ ! -e "$CONTROL/$script" ] || ! grep -q ldconfig "$CONTROL/$script" || fail "$script calls ldconfig"
done

# --- Which file goes where -----------------------------------------------------------------------
# The package a path belongs to, by the Debian split of a library; "-" for a path no package ships.
TRIPLET="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
LIB="usr/lib/$TRIPLET"
owner() {
  case "$1" in
    "$LIB"/libZorbelPlayerViewer.so.*|"$LIB"/zorbelplayerviewer/*.so.*|"$LIB"/zorbelplayerviewer/libM5_EmuMapi30.so) echo libzorbelplayerviewer1 ;;
    usr/share/zorbelplayerviewer/*) echo libzorbelplayerviewer1 ;;
    usr/include/ZorbelPlayerViewer/*|"$LIB"/lib*.so|"$LIB"/zorbelplayerviewer/*.a) echo libzorbelplayerviewer-dev ;;
    "$LIB"/pkgconfig/*.pc|"$LIB"/cmake/ZorbelPlayerViewer/*) echo libzorbelplayerviewer-dev ;;
    usr/share/doc/libzorbelplayerviewer-dev/html/*|usr/share/doc-base/*) echo libzorbelplayerviewer-dev ;;
    usr/bin/zorbel-play|usr/share/man/man1/zorbel-play.1.gz|usr/share/applications/zorbel-play.desktop) echo zorbel-play ;;
    usr/share/icons/hicolor/*/apps/zorbel-play.*) echo zorbel-play ;;
    usr/share/doc/*/changelog.Debian.gz|usr/share/doc/*/changelog.gz|usr/share/doc/*/copyright|usr/share/lintian/overrides/*) echo any ;;
    *) echo - ;;
  esac
}
for pkg in "${!DEB[@]}"; do
  dpkg -c "${DEB[$pkg]}" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' > "$WORK/$pkg.files"
  while read -r path; do
    want="$(owner "$path")"
    [ "$want" = "$pkg" ] || [ "$want" = any ] || fail "$path is in $pkg, it belongs in $want"
  done < "$WORK/$pkg.files"
done
need() { grep -q -x "$2" "$WORK/$1.files" || fail "$1 lacks $2"; }
need libzorbelplayerviewer1 "$LIB/libZorbelPlayerViewer.so.1"
need libzorbelplayerviewer1 "$LIB/zorbelplayerviewer/libzp_win.so.1"
need libzorbelplayerviewer1 "$LIB/zorbelplayerviewer/libM5_EmuMapi30.so"
need libzorbelplayerviewer1 usr/share/zorbelplayerviewer/sample.mp4
need libzorbelplayerviewer-dev usr/include/ZorbelPlayerViewer/ZorbelPlayWnd.h
need libzorbelplayerviewer-dev usr/include/ZorbelPlayerViewer/ZorbelVersion.h
need libzorbelplayerviewer-dev "$LIB/libZorbelPlayerViewer.so"
need libzorbelplayerviewer-dev "$LIB/zorbelplayerviewer/libzp_afx_main.a"
need libzorbelplayerviewer-dev "$LIB/pkgconfig/zorbelplayerviewer.pc"
need libzorbelplayerviewer-dev "$LIB/cmake/ZorbelPlayerViewer/ZorbelPlayerViewerConfig.cmake"
need libzorbelplayerviewer-dev usr/share/doc/libzorbelplayerviewer-dev/html/index.html
need zorbel-play usr/bin/zorbel-play
need zorbel-play usr/share/man/man1/zorbel-play.1.gz
need zorbel-play usr/share/applications/zorbel-play.desktop
# Every header of the tree's public folder is in the development package.
for h in "$SRC"/src/include/*.h; do need libzorbelplayerviewer-dev "usr/include/ZorbelPlayerViewer/$(basename "$h")"; done
# The private folder holds no development link: nothing outside the package links those by name.
! grep -E "^$LIB/zorbelplayerviewer/[^/]*\.so$" "$WORK/libzorbelplayerviewer1.files" | grep -v libM5_EmuMapi30 ||
  fail "the private folder ships development links"

# --- The runtime and the program from a scratch root ---------------------------------------------
ROOT="$WORK/root"
dpkg -x "${DEB[libzorbelplayerviewer1]}" "$ROOT"
dpkg -x "${DEB[zorbel-play]}" "$ROOT"
PLAY="$ROOT/usr/bin/zorbel-play"
resolved="$(ldd "$PLAY" | grep -e libZorbelPlayerViewer -e libzp_win)"
grep -q "$ROOT" <<< "$resolved" || fail "zorbel-play resolves its libraries elsewhere: $resolved"
ZP_AUDIO=null "$PLAY" --headless --size 320x240 --play-for 1 --screenshot "$WORK/shot.png" \
  "$ROOT/usr/share/zorbelplayerviewer/sample.mp4" > "$WORK/play.log" 2>&1 ||
  fail "zorbel-play on the sample failed: $(cat "$WORK/play.log")"
read -r r g b < <("$REGION_COLOUR" "$WORK/shot.png" 0 0 320 240) || fail "no screenshot of the sample"
[ $(( r + g + b )) -gt 90 ] || fail "the sample's picture is dark ($r,$g,$b): no video shown"
ms="$(ZP_AUDIO=null "$PLAY" --duration "$MIDI")"
[ "$ms" -gt 0 ] 2>/dev/null || fail "the packaged emulator plug-in gave the ringtone length '$ms'"
# The manual page formats without a complaint and lists the options.
man_out="$(man --warnings -l "$ROOT/usr/share/man/man1/zorbel-play.1.gz" 2> "$WORK/man.err")"
[ ! -s "$WORK/man.err" ] || fail "man -l: $(cat "$WORK/man.err")"
for word in --headless --version --duration "Keys in the window"; do
  grep -q -e "$word" <<< "$man_out" || fail "the manual page lacks $word"
done
desktop-file-validate "$ROOT/usr/share/applications/zorbel-play.desktop" || fail "the desktop entry is not valid"

# --- A host built against the extracted development package --------------------------------------
dpkg -x "${DEB[libzorbelplayerviewer-dev]}" "$ROOT"
export PKG_CONFIG_PATH="$ROOT/$LIB/pkgconfig"
awk '/^```cpp/ { f = 1; next } /^```/ { if (f) exit } f' "$SRC/README.md" > "$WORK/readme-host.cpp"
[ -s "$WORK/readme-host.cpp" ] || fail "no host example in the README"
# shellcheck disable=SC2046
c++ -std=c++20 "$WORK/readme-host.cpp" -o "$WORK/readme-host" $(pkg-config --cflags --libs zorbelplayerviewer) 2> "$WORK/cc.log" ||
  fail "the README's host does not build against the package: $(cat "$WORK/cc.log")"
resolved="$(ldd "$WORK/readme-host" | grep libZorbelPlayerViewer)"
grep -q "$ROOT" <<< "$resolved" || fail "the README's host resolves the library elsewhere: $resolved"
mkdir -p "$WORK/consumer-src"
cp "$SRC/tests/install/consumer/Host.cpp" "$WORK/consumer-src/"
cp "$SRC/tests/install/consumer/CMakeLists.txt.in" "$WORK/consumer-src/CMakeLists.txt"
cmake -S "$WORK/consumer-src" -B "$WORK/consumer" -DCMAKE_PREFIX_PATH="$ROOT/usr" > "$WORK/consumer.log" 2>&1 &&
  cmake --build "$WORK/consumer" >> "$WORK/consumer.log" 2>&1 ||
  fail "the CMake package does not build a host: $(tail -n 20 "$WORK/consumer.log")"
ms="$(ZP_DISPLAY=headless ZP_AUDIO=null "$WORK/consumer/consumer" --duration "$MIDI")"
[ "$ms" -gt 0 ] 2>/dev/null || fail "the host built with the CMake package gave the ringtone length '$ms'"

# --- One version everywhere ----------------------------------------------------------------------
cat > "$WORK/version.cpp" <<'CPP'
#include <ZorbelVersion.h>
#include <cstdio>
int main() { std::printf("%s %s\n", ZORBEL_VERSION_STRING, ZorbelGetVersionString()); }
CPP
# shellcheck disable=SC2046
c++ -std=c++20 "$WORK/version.cpp" -o "$WORK/version" $(pkg-config --cflags --libs zorbelplayerviewer) 2> "$WORK/cc.log" ||
  fail "a program calling the version function does not build: $(cat "$WORK/cc.log")"
read -r header_version library_version < <("$WORK/version")
expected="zorbel-play $PROJECT_VERSION
ZorbelPlayerViewer library $PROJECT_VERSION"
[ "$("$PLAY" --version)" = "$expected" ] || fail "zorbel-play --version says '$("$PLAY" --version)', want '$expected'"
[ "$header_version" = "$PROJECT_VERSION" ] || fail "ZORBEL_VERSION_STRING is $header_version"
[ "$library_version" = "$PROJECT_VERSION" ] || fail "ZorbelGetVersionString() is $library_version"
[ "$(pkg-config --modversion zorbelplayerviewer)" = "$PROJECT_VERSION" ] ||
  fail "the .pc file says $(pkg-config --modversion zorbelplayerviewer)"
echo ok
