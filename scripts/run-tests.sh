#!/usr/bin/env bash
# Runs every test of a build tree: unit, scenario, online and GUI tests (ctest). GUI tests need an
# X display; when there is none, a virtual one (Xvfb) is started for the run. Online tests start
# their own HTTPS server on 127.0.0.1 (python3, openssl).
set -euo pipefail
build=${1:-build}
shift || true
started_xvfb=""
if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then display=":$n"; break; fi
  done
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  started_xvfb=$!
  export DISPLAY=$display
  for _ in $(seq 1 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
fi
cleanup() { [ -n "$started_xvfb" ] && kill "$started_xvfb" 2>/dev/null || true; }
trap cleanup EXIT
# Audio output: no sound device on build machines; OpenAL's null driver keeps it silent.
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
ctest --test-dir "$build" --output-on-failure -j2 "$@"
