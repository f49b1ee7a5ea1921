#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and benchmarks with.
# Idempotent: when everything is present it prints nothing and touches nothing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev ffmpeg
  libsdl2-dev libdbus-1-dev
  libass-dev libfontconfig-dev libfreetype-dev libharfbuzz-dev libfribidi-dev
  fonts-nanum fonts-dejavu-core
  libjpeg62-turbo-dev libjpeg-turbo-progs libpng-dev libgif-dev libwebp-dev webp libtiff-dev libtiff-tools
  libfluidsynth-dev fluidsynth fluid-soundfont-gm
  libgtest-dev libgmock-dev libbenchmark-dev
  imagemagick xvfb xauth xdotool dbus-daemon time openbox x11-utils
  # A sound server of the tests' own (a null sink that SDL's pulse driver plays into) and its client.
  pulseaudio pulseaudio-utils
  midicsv binutils
  libxcb1-dev libxcb-shm0-dev
  libgtk-3-dev qtbase5-dev
  dpkg-dev
  # The Debian packages (dpkg-buildpackage, lintian), the manual page and the reference documentation.
  debhelper fakeroot lintian help2man man-db doxygen desktop-file-utils
)
# scripts/fuzz.sh also needs clang (libFuzzer and its sanitizers) and llvm's symbolizer.
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang llvm)
fi
# scripts/bench.sh also needs the peer player of the window measurements (mpv) and gnuplot for the
# growth series' plots.
if [ "${1:-}" = "--bench" ]; then
  PACKAGES+=(mpv gnuplot-nox)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq >/dev/null
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
