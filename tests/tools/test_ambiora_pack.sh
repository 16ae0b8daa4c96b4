#!/usr/bin/env bash
# ambiora-pack as authors run it: create, list, extract, --help, and the command lines it
# refuses without writing anything.
#
# Usage: test_ambiora_pack.sh BIN_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
. "$(dirname "$0")/lib.sh"
pack=$(tool "$bin" ambiora-pack)

head -c 3000 /dev/urandom >wind.ogg
printf 'mode\t2d\r\nmaxx\t10\r\nmaxy\t10\r\n' >environment.txt
printf 'short' >tiny.ogg
mkdir folder

# Help, and refusals that leave no file behind.
expect 0 "$pack" --help
grep -q '^usage: ambiora-pack create \[--force\] OUT FILE' out || fail "--help shows no usage"
expect 0 "$pack" -h
for args in "" "--bogus" "create" "create new.env" "list" "list a b" "extract new.env" \
  "frobnicate new.env wind.ogg" "new.env wind.ogg" "create -x new.env wind.ogg" \
  "--force list wind.ogg"; do
  # shellcheck disable=SC2086
  expect 2 "$pack" $args
  grep -q '^usage: ambiora-pack' err || fail "'ambiora-pack $args' gives no usage line"
done
[ -z "$(ls -A | grep -v -x -e wind.ogg -e environment.txt -e tiny.ogg -e folder -e out -e err)" ] ||
  fail "a refused command line left files: $(ls -A)"

# create and list: every file under its own name, in the order given, with its size.
expect 0 "$pack" create demo.env wind.ogg folder/../environment.txt tiny.ogg
grep -q 'tiny.ogg has 16 bytes or less' err || fail "no warning for a file of 16 bytes or less"
expect 0 "$pack" list demo.env
[ "$(cut -f1,2 out)" = "$(printf 'wind.ogg\t3000\nenvironment.txt\t%s\ntiny.ogg\t5' \
  "$(stat -c %s environment.txt)")" ] || fail "list shows $(cat out)"
[ "$(cut -f3 out | head -1)" -gt 0 ] || fail "list shows no stored size"
expect 1 "$pack" list wind.ogg
expect 1 "$pack" list nothing.env

# extract: the deciphered content, to a file, to standard output, by default to NAME here.
expect 0 "$pack" extract demo.env wind.ogg copy.ogg
cmp -s wind.ogg copy.ogg || fail "extract to a file differs"
expect 0 "$pack" extract demo.env environment.txt -
cmp -s environment.txt out || fail "extract to standard output differs"
(cd folder && expect 0 "$pack" extract ../demo.env wind.ogg && cmp -s ../wind.ogg wind.ogg) ||
  fail "extract without OUT"
expect 1 "$pack" extract demo.env Wind.ogg copy2.ogg
grep -q 'one named wind.ogg' err || fail "a name in another letter case is not pointed out"
[ ! -e copy2.ogg ] || fail "a missing entry was written"

# A file that exists is left alone without --force (Ambiora's own sounds.dat, say), a link too.
cp wind.ogg keep.dat
ln -s keep.dat link.dat
for target in keep.dat link.dat; do
  expect 1 "$pack" create "$target" environment.txt
  grep -q "$target exists already and is left as it is; give --force to replace it" err ||
    fail "no refusal for $target: $(cat err)"
done
cmp -s wind.ogg keep.dat || fail "create replaced an existing file without --force"
expect 0 "$pack" create --force keep.dat environment.txt
expect 0 "$pack" list keep.dat
[ "$(cut -f1 out)" = environment.txt ] || fail "--force did not replace the file: $(cat out)"

# A file that cannot be read spoils nothing: the older package stays whole.
cp demo.env before.env
expect 1 "$pack" create --force demo.env wind.ogg missing.ogg
cmp -s demo.env before.env || fail "a failed create changed the older package"
expect 1 "$pack" -f create demo.env folder
# Names that start with "-" follow "--".
cp wind.ogg ./-dash.ogg
expect 0 "$pack" create dash.env -- -dash.ogg
expect 0 "$pack" list dash.env
[ "$(cut -f1 out)" = "-dash.ogg" ] || fail "a name after -- is not packed"

finish ambiora-pack
