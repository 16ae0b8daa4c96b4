#!/usr/bin/env bash
# run-windows-tests.sh [--linux-build DIR] [BUILD_DIR] [CTEST ARGS...]: runs the Windows build's
# unit, scenario, tools and device tests under wine (ctest runs each .exe through
# cmake/wine-run.sh), in the build's own wine prefix. With --linux-build, the interface sounds and
# the demo packages the Windows tools made must also be byte for byte the Linux build's.
# Build first with: bash scripts/build-windows.sh --with-tests BUILD_DIR
set -euo pipefail
linux_build=""
if [ "${1:-}" = "--linux-build" ]; then
  linux_build=$2
  shift 2
fi
build=$(realpath "${1:-build-windows}")
shift || true
export WINEPREFIX=$build/wine
# No sound card: OpenAL Soft's null driver, and the tests' own loopback renders.
export ALSOFT_DRIVERS=null
# The tests open no window; a wine session keeps the display it started with.
unset DISPLAY
stop_wine() { wineserver -k 2>/dev/null || true; }
trap stop_wine EXIT
status=0
if [ -n "$linux_build" ]; then
  for made in sounds.dat $(cd "$linux_build/bin" && ls env/*.env); do
    if ! cmp -s "$linux_build/bin/$made" "$build/bin/$made"; then
      echo "run-windows-tests: $made differs between the Linux and the Windows build" >&2
      status=1
    fi
  done
fi
ctest --test-dir "$build" --output-on-failure -j2 --timeout 300 -L 'unit|scenario|device' "$@" ||
  status=1
exit $status
