#!/usr/bin/env bash
# Builds the Debian package with CPack, checks that its declared dependencies cover what its
# binaries link (dpkg-shlibdeps, run here on the extracted files) and what the emulator plug-in
# opens by name at run time, extracts it into a scratch root with dpkg -x and runs the
# zorbel-play found there on the bundled sample and on a ringtone.
#   check-package.sh BUILD MIDI REGION_COLOUR
set -euo pipefail
BUILD="$1" MIDI="$2" REGION_COLOUR="$3"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "check-package: $*" >&2; exit 1; }

cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" > "$WORK/cpack.log" 2>&1 ||
  fail "cpack failed: $(tail -n 20 "$WORK/cpack.log")"
DEB="$(ls "$WORK"/out/*.deb)"
[ "$(dpkg-deb -f "$DEB" Package)" = "zorbelplayerviewer" ] || fail "package name $(dpkg-deb -f "$DEB" Package)"
DEPENDS="$(dpkg-deb -f "$DEB" Depends)"
[ -n "$DEPENDS" ] || fail "the package declares no dependencies"

ROOT="$WORK/root"
dpkg -x "$DEB" "$ROOT"
# With its control files beside it, the root is the package's tree to dpkg-shlibdeps, so the
# package's own libraries are known as its own.
dpkg-deb -e "$DEB" "$ROOT/DEBIAN"
PRIV="$ROOT/usr/lib/zorbelplayerviewer"
[ -x "$ROOT/usr/bin/zorbel-play" ] || fail "no usr/bin/zorbel-play in the package"
[ -e "$ROOT/usr/lib/libZorbelPlayerViewer.so.1" ] || fail "no usr/lib/libZorbelPlayerViewer.so.1 in the package"
[ -e "$PRIV/libM5_EmuMapi30.so" ] || fail "no emulator plug-in in the package's private folder"

# What the binaries need, found independently of CPack: every item dpkg-shlibdeps derives from
# the ELF files must be declared as it is.
mapfile -t ELVES < <(find "$ROOT" -type f \( -name '*.so*' -o -path '*/bin/*' \) -exec sh -c \
  'head -c 4 "$1" | grep -q ELF && echo "$1"' _ {} \;)
[ "${#ELVES[@]}" -gt 10 ] || fail "only ${#ELVES[@]} binaries in the package"
mkdir -p "$WORK/shlib/debian"
printf 'Source: zorbelplayerviewer\n\nPackage: zorbelplayerviewer\nArchitecture: any\n' > "$WORK/shlib/debian/control"
needed="$(cd "$WORK/shlib" && dpkg-shlibdeps -O -l"$ROOT/usr/lib" -l"$PRIV" "${ELVES[@]}" 2> "$WORK/shlibdeps.log")" ||
  fail "dpkg-shlibdeps failed: $(cat "$WORK/shlibdeps.log")"
needed="${needed#shlibs:Depends=}"
norm() { tr ',' '\n' | sed 's/^ *//; s/ *$//' | grep -v '^$' | sort -u; }
missing="$(comm -23 <(norm <<< "$needed") <(norm <<< "$DEPENDS"))"
[ -z "$missing" ] || fail "linked but not declared: $missing (declared: $DEPENDS)"
for lib in libSDL2-2.0.so.0 libavformat.so libass.so libpng16.so.16; do
  grep -q "$lib" < <(for f in "${ELVES[@]}"; do readelf -d "$f"; done) || fail "no binary links $lib"
done

# Opened by name at run time, so invisible to dpkg-shlibdeps: FluidSynth and a SoundFont.
fluid_pkg="$(dpkg -S "$(readlink -f /usr/lib/*/libfluidsynth.so.3 | head -n1)" | cut -d: -f1 | head -n1)"
grep -q -w "$fluid_pkg" <<< "$DEPENDS" || fail "FluidSynth ($fluid_pkg) is not declared: $DEPENDS"
grep -q -e fluid-soundfont-gm -e timgm6mb-soundfont <<< "$DEPENDS" || fail "no SoundFont declared: $DEPENDS"

# zorbel-play from the scratch root: its libraries come from there (RUNPATH), not the build.
resolved="$(ldd "$ROOT/usr/bin/zorbel-play" | grep -e libZorbelPlayerViewer -e libzp_win)"
grep -q "$ROOT" <<< "$resolved" || fail "zorbel-play resolves its libraries elsewhere: $resolved"
! grep -q "$BUILD" <<< "$resolved" || fail "zorbel-play resolves libraries in the build: $resolved"
SAMPLE="$ROOT/usr/share/zorbelplayerviewer/sample.mp4"
[ -f "$SAMPLE" ] || fail "no bundled sample in the package"
ZP_AUDIO=null "$ROOT/usr/bin/zorbel-play" --headless --size 320x240 --play-for 1 --screenshot "$WORK/shot.png" \
  "$SAMPLE" > "$WORK/play.log" 2>&1 || fail "zorbel-play on the sample failed: $(cat "$WORK/play.log")"
read -r r g b < <("$REGION_COLOUR" "$WORK/shot.png" 0 0 320 240) || fail "no screenshot of the sample"
[ $(( r + g + b )) -gt 90 ] || fail "the sample's picture is dark ($r,$g,$b): no video shown"
ms="$(ZP_AUDIO=null "$ROOT/usr/bin/zorbel-play" --duration "$MIDI")"
[ "$ms" -gt 0 ] 2>/dev/null || fail "the packaged emulator plug-in gave the ringtone length '$ms'"
echo ok
