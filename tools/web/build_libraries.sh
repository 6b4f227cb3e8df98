#!/usr/bin/env bash
# Builds every library the web engine links from Debian's source packages with emcc, into a cache a later build reuses.
#
#   tools/web/build_libraries.sh BUILD_DIR
#
# leaves BUILD_DIR/deps: include/, lib/ and lib/pkgconfig/ of all of them.
# The sources come through `apt-get source` with a sources list of our own
# under BUILD_DIR/apt (the system's lists are never read or changed). Each
# library is built once per Debian source version, emcc version and recipe
# (and those of the libraries it is built against) into
# $VORAMI_WEB_CACHE/libs/, by default ~/.cache/vorami-web/libs/; the cache
# lives outside the clone, like ccache's, so a fresh clone reuses it.
set -euo pipefail

build_dir=$(realpath -m "$1")
cache=${VORAMI_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vorami-web}
jobs=${VORAMI_WEB_JOBS:-8}
apt_dir=$build_dir/apt
deps=$build_dir/deps
mkdir -p "$apt_dir/lists/partial" "$cache/libs" "$cache/sources"
rm -rf "$deps"
mkdir -p "$deps/include" "$deps/lib/pkgconfig"

emcc_version=$(emcc -dumpversion)
# emcc's own cache of system libraries, outside the clone too. Debian's
# emscripten ships its cache frozen; ours starts as a copy of it (hard links
# where the file system allows) and grows by what the engine's flags need.
export EM_CACHE=${EM_CACHE:-$cache/emcache} EM_FROZEN_CACHE=
if [ ! -f "$EM_CACHE/sysroot_install.stamp" ]; then
  mkdir -p "$EM_CACHE"
  system_cache=$(dirname "$(readlink -f "$(command -v emcc)")")/cache
  [ -d "$system_cache" ] || system_cache=/usr/share/emscripten/cache
  cp -al "$system_cache/." "$EM_CACHE/" 2>/dev/null || cp -a "$system_cache/." "$EM_CACHE/"
fi
# Configure scripts and CMake run the test programs they build under node.
# Emscripten 3.1.6 loads the .wasm with fetch when there is one, which a
# newer node has but cannot use for files: those are read from disk then.
if node --no-experimental-fetch -e 0 2>/dev/null; then
  export NODE_OPTIONS="${NODE_OPTIONS:+$NODE_OPTIONS }--no-experimental-fetch"
fi
export CFLAGS="-O2" CXXFLAGS="-O2 -fexceptions"
export PKG_CONFIG_LIBDIR=$deps/lib/pkgconfig PKG_CONFIG_PATH=
# Our own sources list: Debian 12's source packages, read into our own lists.
cat >"$apt_dir/sources.list" <<'EOF'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm-updates main
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian-security bookworm-security main
EOF
apt_options=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o Dir::Etc::sourceparts=-
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -q)
mkdir -p "$apt_dir/cache"
# As root, apt would hand the downloads to its own user, who cannot write here.
[ "$(id -u)" -eq 0 ] && apt_options+=(-o APT::Sandbox::User=root)
lists_read=false
read_lists() {
  $lists_read && return
  apt-get "${apt_options[@]}" update >"$apt_dir/update.log" 2>&1 || {
    cat "$apt_dir/update.log" >&2
    echo "vorami: cannot read Debian's source lists" >&2
    exit 1
  }
  lists_read=true
}

# The versions of a source package, newest first; the mirror may lack the
# newest (a security update), so older ones follow.
versions_of() {
  apt-cache "${apt_options[@]}" showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | sort -rV
}

cmake_build() {  # cmake_build SOURCE PREFIX [cmake options...]
  local source=$1 prefix=$2
  shift 2
  emcmake cmake -S "$source" -B "$source/_build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF -DCMAKE_FIND_ROOT_PATH="$deps" -DCMAKE_PREFIX_PATH="$deps" \
    "$@" >"$source/_configure.log" 2>&1 || { tail -40 "$source/_configure.log" >&2; return 1; }
  cmake --build "$source/_build" -j "$jobs" >"$source/_build.log" 2>&1 || { tail -40 "$source/_build.log" >&2; return 1; }
  cmake --install "$source/_build" >/dev/null
}

configure_build() {  # configure_build SOURCE PREFIX [configure options...]
  local source=$1 prefix=$2
  shift 2
  (cd "$source" && CPPFLAGS="-I$deps/include" LDFLAGS="-L$deps/lib" \
    emconfigure ./configure --prefix="$prefix" "$@" >_configure.log 2>&1) ||
    { tail -40 "$source/_configure.log" >&2; return 1; }
  (cd "$source" && emmake make -j "$jobs" >_build.log 2>&1 && emmake make install >/dev/null 2>&1) ||
    { tail -40 "$source/_build.log" >&2; return 1; }
}

# One recipe per source package: recipe_NAME SOURCE PREFIX.
recipe_zlib() {
  (cd "$1" && CHOST= emconfigure ./configure --static --prefix="$2" >_configure.log 2>&1 &&
    emmake make -j "$jobs" libz.a >_build.log 2>&1 && emmake make install >/dev/null 2>&1)
}
# CMake's check of type sizes reads the program it built, which emcc puts
# in a .wasm beside the .js it reads: libogg's and libvorbis's own configure
# scripts ask the compiler instead.
recipe_libogg() { configure_build "$1" "$2" --disable-shared --enable-static; }
recipe_libvorbis() { configure_build "$1" "$2" --disable-shared --enable-static --disable-docs --disable-examples; }
recipe_flac() {
  cmake_build "$1" "$2" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF -DWITH_OGG=ON \
    -DWITH_ASM=OFF -DWITH_AVX=OFF -DWITH_SSE=OFF
}
# Its CMake build wants git to name its version; its configure script does not.
recipe_opus() {
  configure_build "$1" "$2" --disable-shared --enable-static --disable-doc --disable-extra-programs \
    --disable-intrinsics --disable-rtcd --disable-stack-protector
}
# What CMake's size checks cannot learn (see libogg's recipe): wasm32's sizes.
wasm32_sizes=()
for size in INT64_T=8 LONG=4 LONG_LONG=8 SSIZE_T=4 WCHAR_T=4 OFF_T=8 INT=4 SHORT=2 DOUBLE=8 FLOAT=4 VOIDP=4 SIZE_T=4; do
  wasm32_sizes+=("-DSIZEOF_${size}" "-DHAVE_SIZEOF_${size%=*}=TRUE")
done
# Ogg Vorbis through libsndfile needs FLAC and Opus as well: it enables the
# three together. MPEG audio goes through mpg123 directly.
recipe_libsndfile() {
  cmake_build "$1" "$2" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_REGTEST=OFF \
    -DENABLE_CPACK=OFF -DENABLE_MPEG=OFF -DINSTALL_MANPAGES=OFF -DENABLE_EXTERNAL_LIBS=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Speex=ON -DCMAKE_DISABLE_FIND_PACKAGE_ALSA=ON -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON \
    "${wasm32_sizes[@]}"
  grep -q 'HAVE_EXTERNAL_XIPH_LIBS 1' "$1/_build/src/config.h" ||
    { echo "libsndfile was configured without Ogg Vorbis" >&2; return 1; }
}
recipe_mpg123() {
  configure_build "$1" "$2" --disable-shared --enable-static --with-cpu=generic_fpu --disable-components \
    --enable-libmpg123 --disable-modules
}
recipe_libsoxr() {
  cmake_build "$1" "$2" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF \
    -DWITH_CR32S=OFF -DWITH_CR64S=OFF -DWITH_DEV_TRACE=OFF
}
recipe_kissfft() {
  cmake_build "$1" "$2" -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF \
    -DKISSFFT_OPENMP=OFF -DKISSFFT_PKGCONFIG=ON
}
recipe_libpng1_6() {
  cmake_build "$1" "$2" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_ROOT="$deps"
}
# Its own GNUInstallDirs takes a relative library folder from where cmake runs.
recipe_libjpeg_turbo() {
  cmake_build "$1" "$2" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF \
    -DSIZE_T=4 -DHAVE_SIZE_T=TRUE -DUNSIGNED_LONG=4 -DHAVE_UNSIGNED_LONG=TRUE -DCMAKE_INSTALL_LIBDIR="$2/lib"
}
# Lua's own makefile builds the interpreters too; the library is its C files
# but those of the two programs.
recipe_lua5_1() {
  local source=$1/src prefix=$2 objects=()
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  # Debian's rules write the header its module paths name the platform by.
  echo '#define DEB_HOST_MULTIARCH "wasm32-emscripten"' >"$source/lua5.1-deb-multiarch.h"
  for file in "$source"/*.c; do
    case $(basename "$file") in lua.c | luac.c | print.c) continue ;; esac
    emcc -O2 -DLUA_USE_POSIX -c "$file" -o "${file%.c}.o"
    objects+=("${file%.c}.o")
  done
  emar rcs "$prefix/lib/liblua5.1.a" "${objects[@]}"
  cp "$source"/{lua.h,luaconf.h,lualib.h,lauxlib.h,lua5.1-deb-multiarch.h} "$1/etc/lua.hpp" "$prefix/include/"
  printf 'prefix=%s\nName: Lua\nDescription: Lua 5.1\nVersion: 5.1.5\nLibs: -L${prefix}/lib -llua5.1\nCflags: -I${prefix}/include\n' \
    "$prefix" >"$prefix/lib/pkgconfig/lua5.1.pc"
}
# Its config.sub does not know wasm32-unknown-emscripten; plain wasm32 does.
# The modules the engine plays need none of its optional libraries.
recipe_libopenmpt() {
  configure_build "$1" "$2" --host=wasm32 --disable-shared --enable-static --disable-openmpt123 \
    --disable-examples --disable-tests --disable-doxygen-doc --disable-libopenmpt_modplug --disable-libmodplug \
    --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile --without-sndfile \
    --without-flac --without-portaudio --without-portaudiocpp --without-pulseaudio
}
# SOIL has no build system of its own in Debian's source but a makefile.
recipe_libsoil() {
  local source=$1/src prefix=$2 objects=()
  mkdir -p "$prefix/include/SOIL" "$prefix/lib"
  for file in "$source"/*.c; do
    case $(basename "$file") in test_SOIL.c) continue ;; esac
    emcc -O2 -c "$file" -o "${file%.c}.o"
    objects+=("${file%.c}.o")
  done
  emar rcs "$prefix/lib/libSOIL.a" "${objects[@]}"
  cp "$source/SOIL.h" "$prefix/include/SOIL/"
}

# The source packages in the order they are built, each after those it is
# built against; a package that may be missing from the mirror is marked
# optional (the build then goes on without it).
packages=(zlib libogg libvorbis flac opus libsndfile mpg123 libsoxr kissfft libpng1.6 libjpeg-turbo lua5.1
  libopenmpt libsoil?)

# Unpacks one version of a package into DIR/source through apt-get source;
# false when the mirror does not have it.
fetch_source() {  # fetch_source PACKAGE VERSION DIR
  local package=$1 version=$2 dir=$3
  rm -rf "$dir"
  mkdir -p "$dir"
  if ! (cd "$dir" && apt-get "${apt_options[@]}" source "$package=$version" >fetch.log 2>&1); then
    unpack_without_signature "$dir" || return 1
  fi
  local unpacked
  unpacked=$(find "$dir" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  [ -n "$unpacked" ] && mv "$unpacked" "$dir/source"
}

# A mirror may lack only the upstream tarball's signature (a .asc file),
# which dpkg-source then refuses to go without. Every other file the .dsc
# lists is there and matches its checksum: they are unpacked as dpkg-source
# would, the Debian tarball over the upstream one and its patches applied.
unpack_without_signature() {  # unpack_without_signature DIR
  local dir=$1 dsc name sum missing=false
  dsc=$(find "$dir" -maxdepth 1 -name '*.dsc' | head -n 1)
  [ -n "$dsc" ] || return 1
  while read -r sum _ name; do
    if [ ! -f "$dir/$name" ]; then
      case $name in *.asc) continue ;; esac
      missing=true
    elif [ "$(sha256sum "$dir/$name" | cut -d' ' -f1)" != "$sum" ]; then
      return 1
    fi
  done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/p' "$dsc" | grep '^ ')
  $missing && return 1
  grep -q '^Format: 3.0 (quilt)' "$dsc" || return 1
  local source=$dir/unpacked
  mkdir -p "$source"
  tar -xf "$(find "$dir" -maxdepth 1 -name '*.orig.tar.*' ! -name '*.asc' | head -n 1)" -C "$source" --strip-components=1
  tar -xf "$(find "$dir" -maxdepth 1 -name '*.debian.tar.*' | head -n 1)" -C "$source"
  if [ -f "$source/debian/patches/series" ]; then
    grep -v '^\s*#' "$source/debian/patches/series" | while read -r patch _; do
      [ -n "$patch" ] && patch -d "$source" -p1 -s <"$source/debian/patches/$patch"
    done
  fi
  echo "unpacked by hand: the mirror has no upstream signature" >>"$dir/fetch.log"
}

# What each library is built against; a library is built again when one of
# them is.
declare -A built_against=([libvorbis]="libogg" [flac]="libogg" [libsndfile]="libogg libvorbis flac opus"
  [libpng1.6]="zlib")
declare -A built_as=()

for entry in "${packages[@]}"; do
  package=${entry%\?}
  optional=false
  [ "$package" != "$entry" ] && optional=true
  recipe=recipe_$(echo "$package" | tr '.-' '__')
  recipe_hash=$(declare -f "$recipe" cmake_build configure_build | sha1sum | cut -c1-12)
  key_chain=$emcc_version
  for dependency in ${built_against[$package]:-}; do key_chain="$key_chain ${built_as[$dependency]}"; done
  built=""
  # The newest version already in the cache, else the newest the mirror has.
  for cached in "$cache/libs/$package"-*; do
    [ -f "$cached/.key" ] && [ "$(cat "$cached/.key")" = "$key_chain $recipe_hash" ] || continue
    built=$cached
  done
  if [ -z "$built" ]; then
    read_lists
    for version in $(versions_of "$package"); do
      prefix=$cache/libs/$package-${version//:/_}-emcc$emcc_version-$recipe_hash
      if [ -f "$prefix/.key" ] && [ "$(cat "$prefix/.key")" = "$key_chain $recipe_hash" ]; then
        built=$prefix
        break
      fi
      work=$build_dir/sources/$package
      fetch_source "$package" "$version" "$work" || continue
      echo "== building $package $version with emcc $emcc_version"
      rm -rf "$prefix"
      # A subshell that is no command's condition stops at a recipe's first
      # failure.
      set +e
      (
        set -e
        "$recipe" "$work/source" "$prefix"
        [ -d "$prefix/lib" ] && [ -d "$prefix/include" ]
      )
      status=$?
      set -e
      if [ "$status" -ne 0 ]; then
        echo "vorami: building $package $version with emcc failed (logs in $work/source)" >&2
        exit 1
      fi
      echo "$key_chain $recipe_hash" >"$prefix/.key"
      built=$prefix
      break
    done
  fi
  if [ -z "$built" ]; then
    if $optional; then
      echo "vorami: Debian's source of $package cannot be fetched here; the web engine is built without it" >&2
      continue
    fi
    echo "vorami: Debian's source of $package cannot be fetched" >&2
    exit 1
  fi
  # Timestamps kept: a build against unchanged headers stays up to date.
  cp -rp "$built/include/." "$deps/include/" 2>/dev/null || true
  cp -rp "$built/lib/." "$deps/lib/"
  # Its pkg-config files name the cache's prefix; the copies are the ones used.
  for pc in "$built"/lib/pkgconfig/*.pc; do
    [ -f "$pc" ] && sed -i "s|$built|$deps|g" "$deps/lib/pkgconfig/$(basename "$pc")"
  done
  built_as[$package]=$(basename "$built")
done
