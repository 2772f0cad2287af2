#!/bin/sh
# Builds static 32-bit Windows copies of zlib, libpng, libjpeg-turbo, giflib,
# libsndfile and FreeType from Debian's own source packages (the versions the native
# build uses, or failing that the newest the mirror has), with Debian's
# patches applied.
#
#   build-win32-deps.sh CACHE_DIR
#
# Installs into CACHE_DIR/prefix; a finished prefix is reused as it is.
set -e
CACHE=$(mkdir -p "$1" && cd "$1" && pwd)
PREFIX="$CACHE/prefix"
# A finished prefix from before FreeType joined gets only FreeType.
[ -f "$PREFIX/.complete" ] && [ -f "$PREFIX/lib/libfreetype.a" ] && exit 0

TOOLCHAIN="$(cd "$(dirname "$0")/../.." && pwd)/cmake/i686-w64-mingw32.cmake"
JOBS=$(nproc 2>/dev/null || echo 2)

# A private apt configuration with source lines derived from the system's own
# package sources, so nothing on the machine changes.
APT="$CACHE/apt"
mkdir -p "$APT/lists/partial" "$APT/sources.d"
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$APT/sources.d/src.sources"
fi
if [ -f /etc/apt/sources.list ]; then
  grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$APT/sources.d/src.list" || true
fi
APTOPT="-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=$APT/sources.d -o Dir::State::Lists=$APT/lists"
apt-get $APTOPT update -qq

# fetch SOURCE_PACKAGE NATIVE_BINARY: unpacks the source and prints its
# folder. The native version first; security updates are not always on the
# mirror, so then every version the archive lists, newest first.
fetch() {
  src=$1; bin=$2
  native=$(dpkg-query -W -f='${source:Version}' "$bin" 2>/dev/null || true)
  dir="$CACHE/src/$src"
  if [ ! -f "$dir/.unpacked" ]; then
    for v in $native $(apt-cache $APTOPT showsrc "$src" | sed -n 's/^Version: //p' | sort -ru); do
      rm -rf "$dir" && mkdir -p "$dir"
      if (cd "$dir" && apt-get $APTOPT source -qq "$src=$v" >/dev/null 2>&1); then
        touch "$dir/.unpacked"
        break
      fi
    done
  fi
  [ -f "$dir/.unpacked" ] || { echo "cannot fetch the source of $src" >&2; exit 1; }
  echo "$dir/$(cd "$dir" && ls -d */ | head -n 1)"
}

build_cmake() {
  dir=$1; shift
  cmake -S "$dir" -B "$dir/_win32" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_PREFIX_PATH="$PREFIX" "$@" >/dev/null
  cmake --build "$dir/_win32" -j "$JOBS" >/dev/null
  cmake --install "$dir/_win32" >/dev/null
}

ZLIB_ARGS="-DZLIB_LIBRARY=$PREFIX/lib/libz.a -DZLIB_INCLUDE_DIR=$PREFIX/include"
if [ ! -f "$PREFIX/.complete" ]; then
# zlib: only its static library (Debian's source leaves out the files the
# DLL would need), installed under the name every finder looks for.
zlib=$(fetch zlib zlib1g-dev)
cmake -S "$zlib" -B "$zlib/_win32" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$zlib/_win32" -j "$JOBS" --target zlibstatic >/dev/null
mkdir -p "$PREFIX/lib" "$PREFIX/include"
cp "$zlib/_win32/libzlibstatic.a" "$PREFIX/lib/libz.a"
cp "$zlib/zlib.h" "$zlib/_win32/zconf.h" "$PREFIX/include/"

png=$(fetch libpng1.6 libpng-dev)
build_cmake "$png" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF $ZLIB_ARGS

jpeg=$(fetch libjpeg-turbo libjpeg62-turbo-dev)
build_cmake "$jpeg" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF

# giflib ships only a Makefile: its few library sources get a small CMake list.
gif=$(fetch giflib libgif-dev)
cat > "$gif/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.13)
project(giflib C)
add_library(gif STATIC dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c)
install(TARGETS gif ARCHIVE DESTINATION lib)
install(FILES gif_lib.h DESTINATION include)
CM
build_cmake "$gif"

# WAV files for the Windows builds of the command-line hosts.
snd=$(fetch libsndfile libsndfile1-dev)
build_cmake "$snd" -DBUILD_SHARED_LIBS=OFF -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF \
  -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF -DENABLE_PACKAGE_CONFIG=ON -Wno-dev

fi

# FreeType for the editor's texts: the font engine with our zlib (its own
# copy would clash with it), without bzip2, PNG, HarfBuzz or Brotli.
ft=$(fetch freetype libfreetype-dev)
rm -rf "$ft/_win32"
build_cmake "$ft" -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON $ZLIB_ARGS -Wno-dev

touch "$PREFIX/.complete"
echo "Windows libraries in $PREFIX"
