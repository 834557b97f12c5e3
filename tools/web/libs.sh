#!/bin/sh
# Builds the libraries the game links, as WebAssembly, from Debian's own
# sources: SDL2, SDL2_ttf, freetype, libpng, zlib, libogg, libvorbis,
# pugixml and zstd, static, into PREFIX (include/, lib/, lib/pkgconfig/).
# Emscripten's ports would download them instead, which its Debian package
# cannot. Each library is built once; a stamp per library, made from this
# script and the flags, says it is done, so a second run costs nothing.
#
# usage: tools/web/libs.sh FOLDER   (sources in FOLDER/src, PREFIX = FOLDER/prefix)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
top=$(mkdir -p "$1" && cd "$1" && pwd)
src=$top/src
work=$top/work
prefix=$top/prefix
jobs=${QUIBBO_JOBS:-$(nproc)}
mkdir -p "$src" "$work" "$prefix/lib/pkgconfig" "$prefix/include"

# Emscripten's JavaScript tools find their node modules here.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
export CFLAGS="-O2"
export CXXFLAGS="-O2"
# Any change to this script, its inputs or the compiler builds everything
# again.
key=$(cat "$0" "$here/sdl2-checks.cmake" "$here/sdl2-emscripten.patch" |
  cksum | cut -d' ' -f1)-$(emcc -dumpversion)

done_stamp() { echo "$work/$1.done-$key"; }
is_done() { [ -f "$(done_stamp "$1")" ]; }
mark_done() { touch "$(done_stamp "$1")"; }

# The source of a Debian source package, unpacked with its patches, into
# src/NAME; the security suite's newest version is not always on the
# mirror, so each version apt knows is tried, newest first.
fetch() {
  package=$1
  [ -d "$src/$package" ] && return 0
  rm -rf "$src/tmp-$package"
  mkdir -p "$src/tmp-$package"
  (
    cd "$src/tmp-$package"
    if apt-get source -q "$package" >log 2>&1; then exit 0; fi
    for v in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' |
      sort -ruV); do
      rm -rf ./*/ ./*.dsc ./*.tar.* 2>/dev/null || true
      if apt-get source -q "$package=$v" >log 2>&1; then exit 0; fi
    done
    cat log >&2
    exit 1
  )
  tree=$(find "$src/tmp-$package" -mindepth 1 -maxdepth 1 -type d | head -1)
  mv "$tree" "$src/$package"
  rm -rf "$src/tmp-$package"
}

# src/PACKAGE-patched: the source with PATCH applied, made again from the
# unpacked source whenever the patch changes.
patched() {  # SOURCE-PACKAGE PATCH
  fetch "$1"
  copy=$src/$1-patched
  sum=$(cksum <"$2")
  [ -f "$copy/.patch-sum" ] && [ "$(cat "$copy/.patch-sum")" = "$sum" ] && return 0
  rm -rf "$copy"
  cp -a "$src/$1" "$copy"
  patch -s -p1 -d "$copy" <"$2"
  echo "$sum" >"$copy/.patch-sum"
}

cmake_lib() {  # NAME SOURCE-PACKAGE [SUBFOLDER] -- cmake options
  name=$1 package=$2
  shift 2
  sub=.
  if [ "${1:-}" != -- ]; then sub=$1; shift; fi
  shift
  is_done "$name" && return 0
  fetch "$package"
  rm -rf "$work/$name"
  emcmake cmake -S "$src/$package/$sub" -B "$work/$name" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=OFF \
    "$@" >"$work/$name.log" 2>&1 || { tail -40 "$work/$name.log" >&2; exit 1; }
  cmake --build "$work/$name" -j "$jobs" >>"$work/$name.log" 2>&1 &&
    cmake --install "$work/$name" >>"$work/$name.log" 2>&1 ||
    { tail -40 "$work/$name.log" >&2; exit 1; }
  mark_done "$name"
  echo "web libs: $name built"
}

# SDL2: only what the game uses (video, rendering in software or through
# WebGL, events, timers, audio, the Gamepad API), no threads. Its ~300 configure checks
# take minutes through emcc; their answers for Debian's Emscripten are
# kept in sdl2-checks.cmake and used when the compiler is that one. Its
# browser video driver is patched (sdl2-emscripten.patch): the desktop
# mode reports the framebuffer's own byte order, so the game's opaque
# sprites are copied to it as they are, and the canvas takes the frame
# where it lies in memory instead of a copy made in JavaScript.
sdl2() {
  is_done sdl2 && return 0
  patched libsdl2 "$here/sdl2-emscripten.patch"
  checks=""
  if [ "$(emcc -dumpversion)" = 3.1.6 ]; then
    checks="-C$here/sdl2-checks.cmake"
  fi
  # shellcheck disable=SC2086
  cmake_lib sdl2 libsdl2-patched -- $checks \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=ON \
    -DSDL_OPENGL=OFF -DSDL_OPENGLES=ON -DSDL_THREADS=OFF -DSDL_PTHREADS=OFF \
    -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_POWER=OFF -DSDL_SENSOR=OFF \
    -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF -DSDL_LOADSO=OFF \
    -DSDL_DISKAUDIO=OFF -DSDL_DUMMYAUDIO=OFF -DSDL_DUMMYVIDEO=OFF \
    -DSDL_OFFSCREEN=OFF -DSDL_SYSTEM_ICONV=OFF -DSDL_LIBSAMPLERATE=OFF \
    -DSDL_CCACHE=OFF -DSDL_ASSEMBLY=OFF
}

zlib() {
  is_done zlib && return 0
  fetch zlib
  # Its CMake wants win32/zlib1.rc, which Debian's tarball leaves out.
  rm -rf "$work/zlib" && cp -a "$src/zlib" "$work/zlib"
  (cd "$work/zlib" && emconfigure ./configure --static --prefix="$prefix" &&
    emmake make -j "$jobs" libz.a && emmake make install) \
    >"$work/zlib.log" 2>&1 || { tail -40 "$work/zlib.log" >&2; exit 1; }
  mark_done zlib
  echo "web libs: zlib built"
}

png() {
  cmake_lib png libpng1.6 -- -DPNG_SHARED=OFF -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DZLIB_ROOT="$prefix" \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

# libogg's type-size checks read the size out of the .js, not the .wasm,
# and find 9 for every type: the sizes of wasm32 are given instead.
ogg() {
  cmake_lib ogg libogg -- -DINSTALL_DOCS=OFF \
    -DINT16_SIZE=2 -DHAVE_INT16_SIZE=TRUE -DUINT16_SIZE=2 \
    -DHAVE_UINT16_SIZE=TRUE -DU_INT16_SIZE=2 -DHAVE_U_INT16_SIZE=TRUE \
    -DINT32_SIZE=4 -DHAVE_INT32_SIZE=TRUE -DUINT32_SIZE=4 \
    -DHAVE_UINT32_SIZE=TRUE -DU_INT32_SIZE=4 -DHAVE_U_INT32_SIZE=TRUE \
    -DINT64_SIZE=8 -DHAVE_INT64_SIZE=TRUE -DSHORT_SIZE=2 \
    -DHAVE_SHORT_SIZE=TRUE -DINT_SIZE=4 -DHAVE_INT_SIZE=TRUE -DLONG_SIZE=4 \
    -DHAVE_LONG_SIZE=TRUE -DLONG_LONG_SIZE=8 -DHAVE_LONG_LONG_SIZE=TRUE
}

vorbis() {
  cmake_lib vorbis libvorbis -- -DINSTALL_CMAKE_PACKAGE_MODULE=OFF
}

# Gzip-packed fonts through the zlib above: freetype's own copy of zlib
# would clash with it at the link. Only the modules a TrueType face drawn
# smooth needs are registered, so the link leaves the other formats'
# drivers, the auto-hinter and the other renderers out: the page carries
# one TrueType font, hinted by its own instructions.
freetype() {
  is_done freetype && return 0
  fetch freetype
  cat >"$src/freetype/include/freetype/config/ftmodule.h" <<'MODULES'
/* The page's modules: a TrueType face, drawn smooth (tools/web/libs.sh). */
FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, psnames_module_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
MODULES
  cmake_lib freetype freetype -- \
    -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
    -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include"
}

ttf() {
  cmake_lib ttf libsdl2-ttf -- -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
    -DSDL2TTF_SAMPLES=OFF -DSDL2_DIR="$prefix/lib/cmake/SDL2"
}

pugixml() {
  cmake_lib pugixml pugixml -- -DPUGIXML_BUILD_TESTS=OFF
}

# zstd-packed map layers and links: the library alone, without its
# threads, built for size (its own switches: no forced inlining, the
# smaller of each decoder), as the page packs and unpacks only a few kB;
# that halves its share of the .wasm.
zstd() {
  CFLAGS="$CFLAGS -DZSTD_NO_INLINE -DHUF_FORCE_DECOMPRESS_X1 \
    -DZSTD_FORCE_DECOMPRESS_SEQUENCES_SHORT" \
  cmake_lib zstd libzstd build/cmake -- -DCMAKE_C_FLAGS_RELEASE="-Oz -DNDEBUG" \
    -DZSTD_BUILD_PROGRAMS=OFF \
    -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_TESTS=OFF \
    -DZSTD_MULTITHREAD_SUPPORT=OFF -DZSTD_LEGACY_SUPPORT=OFF
}

# nlohmann-json is headers only: Debian's own, from its -dev package.
json() {
  rm -rf "$prefix/include/nlohmann"
  cp -a /usr/include/nlohmann "$prefix/include/nlohmann"
}

# SDL2 is the longest; the rest build beside it in three chains.
fail=0
sdl2 & p1=$!
(zlib && png && freetype) & p2=$!
(ogg && vorbis) & p3=$!
(pugixml && zstd) & p4=$!
for p in $p1 $p2 $p3 $p4; do wait "$p" || fail=1; done
[ "$fail" -eq 0 ] || exit 1
ttf
json
