#!/bin/sh
# Installs the Debian packages the game needs, only those still missing.
# "play" (default): what builds and runs the game. "test": also what the
# test suite, the fuzzers and the screen tests need. "bench": also what
# scripts/bench's peer needs.
set -eu

what=${1:-play}

play_pkgs="cmake ninja-build g++ pkg-config libsdl2-dev libsdl2-ttf-dev
  libpng-dev zlib1g-dev libvorbis-dev libogg-dev libfontconfig-dev
  fonts-liberation2 libpugixml-dev nlohmann-json3-dev libwayland-dev
  libzstd-dev libx11-dev"
# "package": also what scripts/package builds and checks the .deb with;
# then anything else debian/control's Build-Depends name (apt-get build-dep).
package_pkgs="dpkg-dev desktop-file-utils appstream lintian"
test_pkgs="libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  xvfb xauth xdotool x11-utils imagemagick python3 tiled openbox
  weston"
bench_pkgs="python3-pygame"

pkgs=$play_pkgs
if [ "$what" = package ]; then
  pkgs="$play_pkgs $package_pkgs"
elif [ "$what" = test ]; then
  pkgs="$play_pkgs $package_pkgs $test_pkgs"
elif [ "$what" = bench ]; then
  pkgs="$play_pkgs $package_pkgs $test_pkgs $bench_pkgs"
fi

# Wayland desktops have libdecor's plugin; the Wayland cases run with it.
case $what in test | bench) pkgs="$pkgs libdecor-0-plugin-1-cairo" ;; esac
missing=""
for p in $pkgs; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
# The package's Build-Depends, checked once dpkg-dev is there.
build_deps_met() {
  case $what in play) return 0 ;; esac
  command -v dpkg-checkbuilddeps >/dev/null 2>&1 &&
    (cd "$(dirname "$0")/.." && dpkg-checkbuilddeps 2>/dev/null)
}
[ -z "$missing" ] && build_deps_met && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "install-deps: need root or sudo to install${missing:- the package's Build-Depends}" >&2
  exit 1
fi

echo "install-deps: installing${missing:- the package's Build-Depends}"
export DEBIAN_FRONTEND=noninteractive
$as_root apt-get update -q
if [ -n "$missing" ]; then
  # shellcheck disable=SC2086
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
    --no-install-recommends $missing
fi
if ! build_deps_met; then
  # apt takes the source tree as a folder name: ".", or a whole path.
  (cd "$(dirname "$0")/.." &&
    $as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q \
      --no-install-recommends "$PWD")
fi
