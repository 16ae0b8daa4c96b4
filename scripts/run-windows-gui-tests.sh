#!/usr/bin/env bash
# run-windows-gui-tests.sh [--linux-build DIR] [BUILD_DIR] [CTEST ARGS...]: runs the real
# Windows programs of BUILD_DIR under wine, each test in an X display (Xvfb) and a wine session
# of its own, driven by xdotool (ctest label wine-gui). With --linux-build, the sound levels and
# the ported files are compared with the Linux build's programs.
# Build first with: bash scripts/build-windows.sh --with-tests BUILD_DIR
set -euo pipefail
if [ "${1:-}" = "--linux-build" ]; then
  AMBIORA_LINUX_BIN=$(realpath "$2")/bin
  export AMBIORA_LINUX_BIN
  shift 2
fi
build=$(realpath "${1:-build-windows}")
shift || true
ctest --test-dir "$build" --output-on-failure -L wine-gui "$@"
