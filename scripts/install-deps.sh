#!/bin/sh
# Installs the Debian packages the game needs, only those still missing.
# "play" (default): what builds and runs the game. "test": also what the
# test suite, the fuzzers and the screen tests need. "bench": also what
# scripts/bench's peer needs. "web": what scripts/web and its browser test
# need, with a deb-src entry for Debian's sources of the libraries.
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
web_pkgs="emscripten chromium firefox-esr nodejs dpkg-dev fonts-liberation2 python3
  fonttools brotli"

pkgs=$play_pkgs
if [ "$what" = package ]; then
  pkgs="$play_pkgs $package_pkgs"
elif [ "$what" = test ]; then
  pkgs="$play_pkgs $package_pkgs $test_pkgs"
elif [ "$what" = bench ]; then
  pkgs="$play_pkgs $package_pkgs $test_pkgs $bench_pkgs"
elif [ "$what" = web ]; then
  pkgs="$play_pkgs $web_pkgs"
fi

# Wayland desktops have libdecor's plugin; the Wayland cases run with it.
case $what in test | bench) pkgs="$pkgs libdecor-0-plugin-1-cairo" ;; esac
missing=""
# npm comes with some builds of nodejs and as a package of its own in others.
if [ "$what" = web ] && ! command -v npm >/dev/null 2>&1; then
  pkgs="$pkgs npm"
fi
for p in $pkgs; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing="$missing $p"
  fi
done
# The package's Build-Depends, checked once dpkg-dev is there.
build_deps_met() {
  case $what in play | web) return 0 ;; esac
  command -v dpkg-checkbuilddeps >/dev/null 2>&1 &&
    (cd "$(dirname "$0")/.." && dpkg-checkbuilddeps 2>/dev/null)
}
# The web build compiles its libraries from Debian's sources: apt needs a
# deb-src entry, made from the machine's own list of sources.
need_src=0
if [ "$what" = web ] &&
  ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list \
    /etc/apt/sources.list.d/; then
  need_src=1
fi
[ -z "$missing" ] && [ "$need_src" -eq 0 ] && build_deps_met && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "install-deps: need root or sudo to install${missing:- the package's Build-Depends}" >&2
  exit 1
fi

if [ "$need_src" -eq 1 ]; then
  echo "install-deps: adding Debian's source entries"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $as_root tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      $as_root tee /etc/apt/sources.list.d/debian-src.list >/dev/null
  fi
fi
[ -n "$missing" ] || [ "$need_src" -eq 1 ] ||
  echo "install-deps: installing the package's Build-Depends"
[ -n "$missing" ] && echo "install-deps: installing$missing"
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
