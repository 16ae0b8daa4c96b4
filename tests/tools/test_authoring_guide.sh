#!/usr/bin/env bash
# The guide for authors lies beside the programs, and its first world, made exactly as the guide
# says, checks clean and compiles.
#
# Usage: test_authoring_guide.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
. "$(dirname "$0")/lib.sh"

guide=$bin/authoring.md
[ -f "$guide" ] || { echo "FAIL: no authoring.md beside the programs" >&2; exit 1; }
block=$(awk '/<!-- first world/ { marked = 1; next }
             marked && /^```sh$/ { inside = 1; next }
             inside && /^```$/ { exit }
             inside { print }' "$guide")
[ -n "$block" ] || fail "the guide has no first world to run"

# build/bin as the guide finds it: the programs and the demo's sounds.
mkdir content env
ln -s "$bin/content/meadow" content/meadow
ln -s "$(tool "$bin" ambiora-check)" ambiora-check
ln -s "$(tool "$bin" ambiora-compile)" ambiora-compile
expect 0 bash -euo pipefail -c "$block"
[ ! -s out ] || [ "$(grep -c warning out)" = 0 ] || fail "the first world has findings: $(cat out)"
[ "$(wc -l <content/first/environment.txt)" = 10 ] || fail "the first world is not ten lines"
[ "$(tr -cd '\r' <content/first/environment.txt | wc -c)" = 10 ] || fail "its lines do not end in CR LF"
"$(tool "$bin" ambiora-pack)" list env/first.env >entries || fail "no package env/first.env"
[ "$(wc -l <entries)" = 14 ] || fail "the package holds $(cut -f1 entries | tr '\n' ' ')"

finish "authoring guide"
