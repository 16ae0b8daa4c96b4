# Shared by the tool tests: a scratch folder to work in, and checks that count their failures.
# Source it after setting -euo pipefail.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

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
