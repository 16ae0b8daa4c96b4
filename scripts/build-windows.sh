#!/usr/bin/env bash
# build-windows.sh [--with-tests] [BUILD_DIR]: cross-builds Ambiora for 64-bit Windows on Debian.
#
# Installs what it needs from Debian (mingw-w64 with POSIX threads, wine, cmake, sox, zip),
# cross-builds the libraries from Debian's source packages once into BUILD_DIR/deps (again only
# when a pinned version or a recipe changes; AMBIORA_WIN_DEPS names another cache folder), and
# builds BUILD_DIR/bin/ (the programs, OpenAL32.dll, sounds.dat, env/ and content/) and
# BUILD_DIR/Ambiora-windows-x64.zip of that folder. The build's own steps (packing the sounds,
# compiling the demos) run the Windows tools under wine, in the wine prefix BUILD_DIR/wine.
# --with-tests also builds the test programs, which BUILD_DIR's ctest runs under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
with_tests=""
if [ "${1:-}" = "--with-tests" ]; then
  with_tests=1
  shift
fi
build=$(realpath -m "${1:-build-windows}")
deps=$(realpath -m "${AMBIORA_WIN_DEPS:-$build/deps}")
jobs=${AMBIORA_JOBS:-$(nproc)}
started=$(date +%s)

# --- packages ----------------------------------------------------------------------------------
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine64 wine cmake make pkg-config perl dpkg-dev xz-utils sox libsox-fmt-base zip unzip python3
  googletest)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f '${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- the libraries -----------------------------------------------------------------------------
AMBIORA_JOBS=$jobs bash "$root/scripts/windows/deps.sh" "$deps"

# --- Ambiora -----------------------------------------------------------------------------------
export WINEPREFIX=$build/wine
cmake -S "$root" -B "$build" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DAMBIORA_WIN_PREFIX="$deps/prefix" -DCMAKE_BUILD_TYPE=Release -DAMBIORA_BENCH=OFF >/dev/null
programs=(ambiora ambiora-fault-report transmold ambiora-check ambiora-pack ambiora-compile assets)
if [ -n "$with_tests" ]; then
  cmake --build "$build" -j"$jobs"
else
  cmake --build "$build" -j"$jobs" --target "${programs[@]}"
fi

# --- the folder and the zip --------------------------------------------------------------------
bin=$build/bin
shipped=(ambiora.exe ambiora-fault-report.exe transmold.exe ambiora-check.exe ambiora-pack.exe
  ambiora-compile.exe OpenAL32.dll sounds.dat env content authoring.md)
for item in "${shipped[@]}"; do
  [ -e "$bin/$item" ] || { echo "build-windows: $item is missing from $bin" >&2; exit 1; }
done
# Players get the programs without debug information; ambiora.exe keeps its line table, from
# which its fault report names the source line of a fault.
for exe in "${shipped[@]}"; do
  case $exe in
    ambiora.exe) keep=(--keep-section=.debug_line --keep-section=.debug_line_str) ;;
    *.exe) keep=() ;;
    *) continue ;;
  esac
  x86_64-w64-mingw32-objcopy --strip-all "${keep[@]}" "$bin/$exe"
done
# The programs need nothing but Windows' own DLLs, and OpenAL Soft's beside them.
system_dlls='^(ADVAPI32|KERNEL32|USER32|GDI32|SHELL32|OLE32|OLEAUT32|COMDLG32|WS2_32|CRYPT32|BCRYPT|WINMM|AVRT|msvcrt|SHLWAPI|SECUR32|NORMALIZ|WLDAP32|IPHLPAPI|UUID|OpenAL32)\.dll$'
for exe in "$bin"/*.exe "$bin/OpenAL32.dll"; do
  # The test programs are no part of what players get.
  case $(basename "$exe") in
    *_tests.exe | fault_trigger.exe | argument_echo.exe | desktop_probe.exe | fake_builder.exe) continue ;;
  esac
  while read -r dll; do
    if ! grep -qiE "$system_dlls" <<<"$dll"; then
      echo "build-windows: $(basename "$exe") needs $dll, which Windows does not have" >&2
      exit 1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p')
done
zip_file=$build/Ambiora-windows-x64.zip
rm -f "$zip_file"
(cd "$bin" && zip -q -r -X "$zip_file" "${shipped[@]}")
echo "build-windows: $bin and $zip_file ($(du -k "$zip_file" | cut -f1) KiB) in $(($(date +%s) - started)) s"
