#!/usr/bin/env bash
# deps.sh CACHE_DIR: cross-builds the libraries Ambiora links for Windows from Debian's source
# packages into CACHE_DIR/prefix (static libraries, and OpenAL32.dll). Each library is built once
# and again only when its pinned version or its recipe changes (a stamp per library says which).
#
# The sources come through a private apt state in CACHE_DIR/apt, so the machine's own package
# lists stay as they are. Its archive addresses are read from the machine's apt sources.
set -euo pipefail
cache=$(realpath -m "${1:?usage: deps.sh CACHE_DIR}")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
jobs=${AMBIORA_JOBS:-$(nproc)}
prefix=$cache/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
mingw=x86_64-w64-mingw32
mkdir -p "$cache/src" "$cache/build" "$prefix/.stamps"

# Source package = version. Bookworm's own where its archive serves the whole source package;
# bookworm's OpenAL Soft cannot be fetched, so that one is trixie's.
declare -A pinned=(
  [ogg]="libogg=1.3.5-3"
  [vorbis]="libvorbis=1.3.7-1"
  [flac]="flac=1.4.2+ds-2"
  [openal]="openal-soft=1:1.24.2-1"
  [openssl]="openssl=3.0.20-1~deb12u2"
  [curl]="curl=7.88.1-10+deb12u15"
  [gtest]="googletest"
)
order=(ogg vorbis flac openal openssl curl gtest)

# --- the private apt state -------------------------------------------------------------------
# Prints "URI SUITE..." for every Debian archive that the machine's apt sources name.
archive_lines() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
      {
        uris = ""; suites = ""; deb = 0
        for (i = 1; i <= NF; i++) {
          if ($i ~ /^Types:/ && $i ~ /[ \t]deb([ \t]|$)/) deb = 1
          if ($i ~ /^URIs:/) { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
          if ($i ~ /^Suites:/) { suites = $i; sub(/^Suites:[ \t]*/, "", suites) }
        }
        if (deb && uris != "") { n = split(uris, u, /[ \t]+/); for (k = 1; k <= n; k++) print u[k], suites }
      }' "$f"
  done
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb[ \t]\+\(\[[^]]*\][ \t]\+\)\?\([^ \t]\+\)[ \t]\+\([^ \t]\+\).*/\2 \3/p' \
      /etc/apt/sources.list
  fi
}

apt_state=$cache/apt
apt_opts=(-o "Dir::Etc::SourceList=$apt_state/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
  -o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache"
  -o "Debug::NoDropPrivs=true" -o "APT::Sandbox::User=root")

prepare_apt() {
  mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial"
  local list=$apt_state/sources.list.new keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  : >"$list"
  local uri suites suite main=""
  while read -r uri suites; do
    [ -n "$uri" ] || continue
    for suite in $suites; do
      echo "deb-src [signed-by=$keyring] $uri $suite main" >>"$list"
    done
    case "$suites" in *security*) ;; *) [ -n "$main" ] || main=$uri ;; esac
  done < <(archive_lines | sort -u)
  if [ -z "$main" ]; then
    echo "deps.sh: the machine's apt sources name no Debian archive" >&2
    exit 1
  fi
  echo "deb-src [signed-by=$keyring] $main trixie main" >>"$list"
  if ! cmp -s "$list" "$apt_state/sources.list" || [ ! -f "$apt_state/updated" ]; then
    mv "$list" "$apt_state/sources.list"
    apt-get "${apt_opts[@]}" -qq update
    touch "$apt_state/updated"
  else
    rm -f "$list"
  fi
}

# Unpacks source package $1 (name=version) into CACHE_DIR/src and prints the folder.
fetch_source() {
  local wanted=$1 name=${1%%=*} version=${1#*=}
  local upstream=${version#*:}
  upstream=${upstream%-*}
  local dir=$cache/src/$name-$upstream
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"
    (cd "$cache/src" && apt-get "${apt_opts[@]}" -qq source "$wanted" >/dev/null 2>"$cache/src/$name.log") || {
      cat "$cache/src/$name.log" >&2
      exit 1
    }
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# --- the recipes -----------------------------------------------------------------------------
cmake_dep() {  # cmake_dep NAME SOURCE_DIR [CMAKE OPTIONS...]
  local name=$1 src=$2
  shift 2
  local b=$cache/build/$name
  rm -rf "$b"
  cmake -S "$src" -B "$b" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DAMBIORA_WIN_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF -DCMAKE_CROSSCOMPILING_EMULATOR= "$@" >"$b.log" 2>&1 ||
    { tail -40 "$b.log" >&2; exit 1; }
  { cmake --build "$b" -j"$jobs" && cmake --install "$b"; } >>"$b.log" 2>&1 ||
    { tail -40 "$b.log" >&2; exit 1; }
  rm -rf "$b"
}

build_ogg() { cmake_dep ogg "$1" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF; }
build_vorbis() { cmake_dep vorbis "$1"; }
# Static libFLAC: no stack protector (it would need libssp), no programs, no C++ library.
build_flac() {
  cmake_dep flac "$1" -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF \
    -DWITH_OGG=OFF -DWITH_FORTIFY_SOURCE=OFF
}
# OpenAL Soft stays a DLL (its licence lets users replace it), with its C++ runtime inside.
build_openal() {
  cmake_dep openal "$1" -DBUILD_SHARED_LIBS=ON -DALSOFT_UTILS=OFF -DALSOFT_EXAMPLES=OFF \
    -DALSOFT_NO_CONFIG_UTIL=ON -DALSOFT_INSTALL_CONFIG=OFF -DALSOFT_INSTALL_HRTF_DATA=OFF \
    -DALSOFT_INSTALL_AMBDEC_PRESETS=OFF -DALSOFT_INSTALL_EXAMPLES=OFF -DALSOFT_INSTALL_UTILS=OFF \
    -DCMAKE_SHARED_LINKER_FLAGS=-static
}
# libcrypto and libssl only: no programs, tests, engines or documentation.
build_openssl() {
  local b=$cache/build/openssl
  rm -rf "$b" && mkdir -p "$b"
  (cd "$b" && perl "$1/Configure" mingw64 --cross-compile-prefix=$mingw- CC=gcc-posix \
    CXX=g++-posix no-shared no-tests no-module no-engine --prefix="$prefix" --libdir=lib &&
    make -j"$jobs" build_libs && make install_dev) >"$b.log" 2>&1 || { tail -40 "$b.log" >&2; exit 1; }
  rm -rf "$b"
}
# HTTP(S) only, TLS through Windows' own Schannel and certificate store; no CA path of the build
# machine baked in.
build_curl() {
  cmake_dep curl "$1" -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON \
    -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_ZLIB=OFF -DUSE_LIBIDN2=OFF \
    -DCURL_USE_LIBPSL=OFF -DHTTP_ONLY=ON -DENABLE_UNICODE=ON -DCURL_CA_BUNDLE=none \
    -DCURL_CA_PATH=none -DENABLE_MANUAL=OFF
}
build_gtest() { cmake_dep gtest /usr/src/googletest -Dgtest_disable_pthreads=OFF; }

# A library is rebuilt when its version, its recipe or the toolchain changed.
recipe_stamp() {
  local dep=$1 version=$2
  { echo "$version"; declare -f "build_$dep" cmake_dep; cat "$toolchain"; } | sha256sum | cut -c1-16
}

need_sources=""
for dep in "${order[@]}"; do
  wanted=${pinned[$dep]}
  case $wanted in *=*) version=${wanted#*=} ;; *) version=$(dpkg-query -W -f '${Version}' "$wanted") ;; esac
  stamp=$(recipe_stamp "$dep" "$version")
  [ "$(cat "$prefix/.stamps/$dep" 2>/dev/null)" = "$stamp" ] && continue
  if [ -z "$need_sources" ]; then
    prepare_apt
    need_sources=1
  fi
  start=$(date +%s)
  case $wanted in *=*) src=$(fetch_source "$wanted") ;; *) src="" ;; esac
  "build_$dep" "$src"
  echo "$stamp" >"$prefix/.stamps/$dep"
  echo "deps: $dep $version built in $(($(date +%s) - start)) s"
done
