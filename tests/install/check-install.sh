#!/usr/bin/env bash
# Installs the build into a fresh prefix, builds a host application against it with CMake's
# package and with pkg-config, and runs both on a MIDI file: the installed plug-in must be found.
set -euo pipefail
BUILD="$1" SRC="$2" MIDI="$3"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cmake --install "$BUILD" --prefix "$WORK/prefix" > /dev/null
# The consumer's project file is kept as a template so the test tree does not take it as its own.
mkdir -p "$WORK/src"
cp "$SRC/consumer/main.cpp" "$WORK/src/"
cp "$SRC/consumer/CMakeLists.txt.in" "$WORK/src/CMakeLists.txt"
cmake -S "$WORK/src" -B "$WORK/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$WORK/prefix" > /dev/null
cmake --build "$WORK/consumer" > /dev/null
PKG_CONFIG_PATH="$WORK/prefix/lib/pkgconfig" c++ "$SRC/consumer/main.cpp" -o "$WORK/consumer-pc" \
  $(PKG_CONFIG_PATH="$WORK/prefix/lib/pkgconfig" pkg-config --cflags --libs zorbelplayerviewer)
for exe in "$WORK/consumer/consumer" "$WORK/consumer-pc"; do
  out="$(ZP_DISPLAY=headless ZP_AUDIO=null "$exe" "$MIDI")"
  if [ "$out" -le 0 ]; then echo "$exe: ringtone length $out" >&2; exit 1; fi
done
echo ok
