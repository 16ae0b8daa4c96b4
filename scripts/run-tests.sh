#!/usr/bin/env bash
# Runs every test of a build tree: unit, scenario, online and GUI tests (ctest). GUI tests need an
# X display; when there is none, a virtual one (Xvfb) is started for the run. Online tests start
# their own HTTPS server on 127.0.0.1 (python3, openssl).
set -euo pipefail
build=${1:-build}
shift || true
started_xvfb=""
if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and names it once it is ready, so two runs started at the
  # same moment on one machine never share a display (and never steal each other's focus).
  display_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  started_xvfb=$!
  for _ in $(seq 1 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
  done
  [ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
  rm -f "$display_file"
fi
cleanup() { [ -n "$started_xvfb" ] && kill "$started_xvfb" 2>/dev/null || true; }
trap cleanup EXIT
# Audio output: no sound device on build machines; OpenAL's null driver keeps it silent.
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
ctest --test-dir "$build" --output-on-failure -j2 "$@"
