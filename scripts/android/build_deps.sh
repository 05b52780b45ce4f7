#!/usr/bin/env bash
# Cross-builds the client's libraries for Android with the NDK, into
# build/android-deps/<abi>/ (a prefix CMake and pkg-config search), and lays out what the
# Gradle project packs: SDL's Java glue, the shared libraries and the packaged resources.
#
#   scripts/android/build_deps.sh --src DIR [--abi arm64-v8a|armeabi-v7a] [--api 26]
#
# DIR holds the unpacked upstream sources, one folder each, of the versions Debian ships
# (`apt-get source NAME` with deb-src lines, or the release tarballs):
#   SDL2-*  bullet3-*  freetype-*  curl-*  openssl-*  enet-*  libwebp-*  libepoxy-*  fmt-*
# Header-only libraries (GLM, nlohmann-json, stb, tinygltf) are copied from this machine's
# Debian packages. Needs ANDROID_NDK_HOME (or ANDROID_NDK_ROOT), cmake, ninja and meson.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SRC="" ABI="arm64-v8a" API=26
while [ $# -gt 0 ]; do
    case "$1" in
    --src) SRC="$2"; shift 2 ;;
    --abi) ABI="$2"; shift 2 ;;
    --api) API="$2"; shift 2 ;;
    -h | --help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "build_deps: unknown argument '$1'" >&2; exit 2 ;;
    esac
done
NDK="${ANDROID_NDK_HOME:-${ANDROID_NDK_ROOT:-}}"
[ -n "$NDK" ] && [ -f "$NDK/build/cmake/android.toolchain.cmake" ] ||
    { echo "build_deps: no Android NDK: set ANDROID_NDK_HOME to an NDK r26 or newer" >&2; exit 1; }
[ -n "$SRC" ] && [ -d "$SRC" ] || { echo "build_deps: --src DIR with the library sources is required" >&2; exit 2; }
case "$ABI" in arm64-v8a) TRIPLE=aarch64-linux-android; OSSL=android-arm64 ;;
    armeabi-v7a) TRIPLE=armv7a-linux-androideabi; OSSL=android-arm ;;
    *) echo "build_deps: unsupported ABI '$ABI'" >&2; exit 2 ;; esac

OUT="$ROOT/build/android-deps"
PREFIX="$OUT/$ABI"
WORK="$OUT/work-$ABI"
TOOLCHAIN="$NDK/toolchains/llvm/prebuilt/linux-x86_64"
mkdir -p "$PREFIX" "$WORK"
src_of() {  # the one source folder matching a pattern
    local d; d=$(find "$SRC" -maxdepth 1 -type d -name "$1" | sort | tail -1)
    [ -n "$d" ] || { echo "build_deps: no source folder '$1' in $SRC" >&2; exit 1; }
    echo "$d"
}
cmake_dep() {  # cmake_dep NAME SRC-PATTERN [cmake args...]
    local name="$1" src; src="$(src_of "$2")"; shift 2
    echo "build_deps: $name ($ABI)"
    cmake -S "$src" -B "$WORK/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$NDK/build/cmake/android.toolchain.cmake" \
        -DANDROID_ABI="$ABI" -DANDROID_PLATFORM="android-$API" -DANDROID_STL=c++_shared \
        -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_FIND_ROOT_PATH="$PREFIX" \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON "$@" >"$WORK/$name.log"
    cmake --build "$WORK/$name" >>"$WORK/$name.log"
    cmake --install "$WORK/$name" >>"$WORK/$name.log"
}

# OpenSSL has its own configure; curl builds on it.
OSSL_SRC="$(src_of 'openssl-*')"
echo "build_deps: openssl ($ABI)"
(cd "$OSSL_SRC" && PATH="$TOOLCHAIN/bin:$PATH" ANDROID_NDK_ROOT="$NDK" \
    ./Configure "$OSSL" -D__ANDROID_API__="$API" no-shared no-tests --prefix="$PREFIX" \
        --libdir=lib >"$WORK/openssl.log" &&
    PATH="$TOOLCHAIN/bin:$PATH" make -j"$(nproc)" >>"$WORK/openssl.log" &&
    make install_sw >>"$WORK/openssl.log")

cmake_dep sdl2 'SDL2-*' -DSDL_SHARED=ON -DSDL_STATIC=OFF
cmake_dep bullet 'bullet3-*' -DBUILD_SHARED_LIBS=OFF -DBUILD_UNIT_TESTS=OFF \
    -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_BULLET2_DEMOS=OFF \
    -DBUILD_EXTRAS=OFF -DINSTALL_LIBS=ON -DUSE_DOUBLE_PRECISION=OFF
cmake_dep freetype 'freetype-*' -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON
cmake_dep curl 'curl-*' -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DCURL_USE_OPENSSL=ON \
    -DOPENSSL_ROOT_DIR="$PREFIX" -DCURL_USE_LIBPSL=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_NGHTTP2=OFF
cmake_dep enet 'enet-*'
cmake_dep webp 'libwebp-*' -DWEBP_BUILD_ANIM_UTILS=OFF -DWEBP_BUILD_CWEBP=OFF \
    -DWEBP_BUILD_DWEBP=OFF -DWEBP_BUILD_GIF2WEBP=OFF -DWEBP_BUILD_IMG2WEBP=OFF \
    -DWEBP_BUILD_VWEBP=OFF -DWEBP_BUILD_WEBPINFO=OFF -DWEBP_BUILD_WEBPMUX=OFF -DWEBP_BUILD_EXTRAS=OFF
cmake_dep fmt 'fmt-*' -DFMT_TEST=OFF -DFMT_DOC=OFF

# libepoxy builds with meson; on Android it loads libEGL and libGLESv2 at run time.
EPOXY_SRC="$(src_of 'libepoxy-*')"
echo "build_deps: libepoxy ($ABI)"
cat >"$WORK/meson-cross.txt" <<CROSS
[binaries]
c = '$TOOLCHAIN/bin/$TRIPLE$API-clang'
cpp = '$TOOLCHAIN/bin/$TRIPLE$API-clang++'
ar = '$TOOLCHAIN/bin/llvm-ar'
strip = '$TOOLCHAIN/bin/llvm-strip'
[host_machine]
system = 'android'
cpu_family = '${TRIPLE%%-*}'
cpu = '${TRIPLE%%-*}'
endian = 'little'
CROSS
meson setup "$WORK/epoxy" "$EPOXY_SRC" --cross-file "$WORK/meson-cross.txt" \
    --prefix "$PREFIX" --libdir lib -Ddefault_library=static -Dglx=no -Dx11=false -Degl=yes \
    -Dtests=false >"$WORK/epoxy.log"
ninja -C "$WORK/epoxy" install >>"$WORK/epoxy.log"

# Header-only libraries, from this machine's packages (architecture-independent headers).
mkdir -p "$PREFIX/include"
cp -r /usr/include/glm /usr/include/nlohmann /usr/include/stb "$PREFIX/include/"
cp /usr/include/tiny_gltf.h "$PREFIX/include/"

# What the Gradle project packs besides libmain.so.
mkdir -p "$OUT/jniLibs/$ABI"
cp "$PREFIX/lib/libSDL2.so" "$OUT/jniLibs/$ABI/"
rm -rf "$OUT/sdl-java" && mkdir -p "$OUT/sdl-java"
cp -r "$(src_of 'SDL2-*')/android-project/app/src/main/java/org" "$OUT/sdl-java/"
echo "build_deps: done: $PREFIX"
