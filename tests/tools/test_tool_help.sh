#!/usr/bin/env bash
# ambiora-compile and transmold explain themselves on --help (and write nothing), and
# ambiora-compile answers a wrong command line with its usage.
#
# Usage: test_tool_help.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
. "$(dirname "$0")/lib.sh"
compile=$(tool "$bin" ambiora-compile)

for flag in --help -h; do
  expect 0 "$compile" "$flag"
  grep -q '^usage: ambiora-compile SOURCE_FOLDER OUT_PACKAGE' out || fail "compile $flag: $(cat out)"
  grep -q 'ambiora-check' out || fail "compile $flag does not point to the checker"
done
for args in "" "content/cave" "a b c"; do
  # shellcheck disable=SC2086
  expect 2 "$compile" $args
  grep -q '^usage: ambiora-compile' err || fail "'ambiora-compile $args' gives no usage line"
done

# transmold is built with the window system only.
if [ -x "$bin/transmold" ] || [ -x "$bin/transmold.exe" ]; then
  transmold=$(tool "$bin" transmold)
  for flag in --help -h; do
    # No display: the help needs none, and must not open a window or a dialog.
    DISPLAY= WAYLAND_DISPLAY= expect 0 "$transmold" "$flag"
    grep -q '^usage: transmold \[FILE\]' out || fail "transmold $flag: $(cat out err)"
    grep -q '\.bak' out || fail "transmold $flag does not tell of the backup"
  done
fi
[ -z "$(ls -A | grep -v -x -e out -e err)" ] || fail "asking for help left files: $(ls -A)"

finish "tool help"
