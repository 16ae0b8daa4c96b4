# Shared by the tool tests: a scratch folder to work in, and checks that count their failures.
# Source it after setting -euo pipefail.
work=$(mktemp -d)
trap 'rm -rf "$work" "$work-tools"' EXIT
cd "$work"

# tool BIN_DIR NAME: the command that runs the build's NAME: the program itself or, for a Windows
# build (ctest sets AMBIORA_TOOL_EMULATOR), a script beside the scratch folder that runs NAME.exe
# through the emulator.
tool() {
  if [ -z "${AMBIORA_TOOL_EMULATOR:-}" ]; then
    echo "$1/$2"
    return
  fi
  mkdir -p "$work-tools"
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$AMBIORA_TOOL_EMULATOR" "$1/$2.exe" >"$work-tools/$2"
  chmod +x "$work-tools/$2"
  echo "$work-tools/$2"
}

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# expect STATUS COMMAND...: runs the command, keeping its output in out and err.
expect() {
  local want=$1 got=0
  shift
  "$@" >out 2>err || got=$?
  [ "$got" = "$want" ] || fail "$* ended with $got, not $want: $(cat out err)"
}
# finish NAME: the verdict.
finish() {
  [ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
  echo "$1: all checks passed"
}
