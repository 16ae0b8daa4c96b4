#!/usr/bin/env bash
# ambiora-check as authors run it: on a source folder and on its package, its exit status, the
# compilers' form with the path as given, --env, --help and wrong command lines.
#
# Usage: test_ambiora_check.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
. "$(dirname "$0")/lib.sh"
check=$(tool "$bin" ambiora-check)
compile=$(tool "$bin" ambiora-compile)
crlf() { printf '%s\r\n' "$@"; }

mkdir -p content/cave content/other env elsewhere
for sound in wind rockstep1 rockstep2 rockstep3 rockstep4 rockstep5; do
  head -c 200 /dev/urandom >content/cave/$sound.ogg
done
# A floor with its steps, a zone, and no jumping or camera to ask for more sounds.
floor=('canjump	0' 'camera	0' 'platform	0	10	0	rock' 'zone	0	10	0	10	Cave')
crlf 'mode	2d' 'maxx	10' 'maxy	10' 'amb	1	2	0	2	wind.ogg' "${floor[@]}" >content/cave/environment.txt
crlf 'envpassword	sesame' 'mode	2d' 'maxx	5' 'maxy	5' >content/other/environment.txt
"$compile" content/other elsewhere/other.env >/dev/null

expect 0 "$check" --help
grep -q 'FILE:LINE:COLUMN: warning: TEXT' out || fail "--help does not explain the output"
expect 2 "$check"
grep -q '^usage: ambiora-check' err || fail "no usage line without an environment"
expect 2 "$check" --bogus content/cave
expect 2 "$check" content/cave --env

# Clean: nothing printed, status 0.
expect 0 "$check" content/cave
[ ! -s out ] || fail "a clean folder gives $(cat out)"

# Warnings: status 1, one line each, the file named by the path given.
crlf 'dor	1' >>content/cave/environment.txt
expect 1 "$check" content/cave
[ "$(cat out)" = 'content/cave/environment.txt:9:1: warning: unknown keyword "dor" (did you mean "door"?)' ] ||
  fail "a folder gives: $(cat out)"
(cd content/cave && expect 1 "$check" . &&
  [ "$(cat out)" = 'environment.txt:9:1: warning: unknown keyword "dor" (did you mean "door"?)' ]) ||
  fail "inside the folder the file is not named alone"

# The same from the package.
"$compile" content/cave env/cave.env >/dev/null
expect 1 "$check" env/cave.env
[ "$(cat out)" = 'env/cave.env/environment.txt:9:1: warning: unknown keyword "dor" (did you mean "door"?)' ] ||
  fail "a package gives: $(cat out)"

# A travel point into another environment: found with --env, whose password matches.
crlf 'mode	2d' 'maxx	10' 'maxy	10' 'envtravelpoint	1	1	environment.txt	other.env	0	0	0	0	Off	sesame' \
  "${floor[@]}" >content/cave/environment.txt
expect 1 "$check" content/cave
grep -q 'travel point to "other.env", which is not in env/' out || fail "without --env: $(cat out)"
expect 0 "$check" --env elsewhere content/cave
grep -q sesame out err && fail "the password was shown"

# Errors: status 2.
expect 2 "$check" content/nowhere
grep -q '^content/nowhere: error:' out || fail "a missing folder gives: $(cat out)"
rm content/cave/environment.txt
expect 2 "$check" content/cave
[ "$(cat out)" = 'content/cave/environment.txt: error: is not in the folder' ] ||
  fail "a folder without environment.txt gives: $(cat out)"
expect 2 "$check" content/cave/wind.ogg

finish ambiora-check
