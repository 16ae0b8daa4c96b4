#!/usr/bin/env bash
# Checks the assets of a build: sounds.dat holds exactly the interface sounds, and every demo
# environment has a well-formed source folder and a package holding every file of that folder,
# including every sound its definition files use. Between them the demos use every definition
# key, each link to another demo carries that demo's password, and the authors' checker finds
# nothing in them.
#
# Usage: check_assets.sh BIN_DIR INTERFACE_SOUND... -- DEMO...
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$1
shift
interface=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do interface+=("$1"); shift; done
[ $# -gt 0 ] && shift
demos=("$@")

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# entries PACKAGE: prints "name<TAB>content size" for every entry, in file order. Reads the
# entry headers only (one process per package: forks are dear on a busy machine); fails on a
# bad magic or an entry that runs past the end of the file.
entries() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
if data[:4] != b"2zlp":
    sys.exit("bad magic")
off = 4
while off < len(data):
    if off + 18 > len(data):
        sys.exit("truncated entry header at %d" % off)
    csize, ssize, nlen = struct.unpack_from("<QQH", data, off)
    end = off + 18 + nlen + ssize
    if nlen == 0 or end > len(data):
        sys.exit("entry at %d runs past the end of the file" % off)
    print("%s\t%d" % (data[off + 18:off + 18 + nlen].decode("utf-8"), csize))
    off = end
PY
}

# --- sounds.dat ------------------------------------------------------------------------------
dat=$bin/sounds.dat
if [ ! -f "$dat" ]; then
  fail "$dat is missing"
elif ! listing=$(entries "$dat"); then
  fail "$dat is not a readable package"
else
  got=$(cut -f1 <<<"$listing" | sort)
  want=$(printf '%s\n' "${interface[@]}" | sort)
  [ "$got" = "$want" ] || fail "sounds.dat holds [$(echo $got)], expected [$(echo $want)]"
  while IFS=$'\t' read -r name size; do
    [ "$size" -gt 16 ] || fail "sounds.dat: $name is only $size bytes"
  done <<<"$listing"
fi

# --- demo environments -----------------------------------------------------------------------
declare -A password used
for demo in "${demos[@]}"; do
  src=$bin/content/$demo
  pkg=$bin/env/$demo.env
  [ -f "$src/environment.txt" ] || { fail "$src/environment.txt is missing"; continue; }
  for def in "$src"/*.txt; do
    # CR LF line ends, TAB-separated fields, no blank-led lines; and note the keys used.
    n=0
    while IFS= read -r line || [ -n "$line" ]; do
      n=$((n + 1))
      case $line in *$'\r') line=${line%$'\r'} ;; *) fail "$def:$n: the line does not end with CR LF" ;; esac
      [ -z "$line" ] && continue
      case $line in *$'\r'*) fail "$def:$n: a CR inside the line" ;; esac
      case $line in [$' \t']*) fail "$def:$n: the line starts with a blank" ;; esac
      case $line in *$'\t'*) ;; *) fail "$def:$n: the line has no TAB" ;; esac
      key=${line%%$'\t'*} rest=${line#*$'\t'}
      used[${key,,}]=1
      if [ "$key" = "envpassword" ] && [ "${def##*/}" = environment.txt ]; then
        password[$demo]=${rest%%$'\t'*}
      fi
    done <"$def"
  done
  digest=""
  [ -f "$src/hash" ] && { read -r digest <"$src/hash" || true; }
  [[ $digest =~ ^[0-9a-f]{64}$ ]] ||
    fail "$src/hash is not a SHA3-256 digest in lower-case hexadecimal"

  if [ ! -f "$pkg" ]; then fail "$pkg is missing"; continue; fi
  listing=$(entries "$pkg") || { fail "$pkg is not a readable package"; continue; }
  # The package holds exactly the files of the source folder, each at its own size.
  want=$(find "$src" -maxdepth 1 -type f -printf '%f\t%s\n' | sort)
  got=$(sort <<<"$listing")
  [ "$got" = "$want" ] || fail "$pkg does not match $src: $(diff <(echo "$want") <(echo "$got") |
    grep '^[<>]' | head -5 | tr '\n' ' ')"
  # Every sound a definition file can play is in the package.
  declare -A held=()
  while IFS=$'\t' read -r name size; do held[$name]=1; done <<<"$listing"
  while IFS= read -r name; do
    [ -n "${held[$name]:-}" ] || fail "$pkg lacks $name"
  done < <("$here/demo_sounds.sh" "$src")
  unset held
done

# Links between demos carry the target's password; the target package is built.
for demo in "${demos[@]}"; do
  for def in "$bin/content/$demo"/*.txt; do
    [ -f "$def" ] || continue
    mode=0
    while IFS=$'\t' read -r -a f; do
      f[-1]=${f[-1]%$'\r'}
      case ${f[0],,} in
        mode) [ "${f[1],,}" = 3d ] && mode=1; [ "${f[1],,}" = 2d ] && mode=0 ;;
        envtravelpoint)
          target=${f[4 + mode]} code=${f[10 + mode]:-}
          [ -f "$bin/env/$target" ] || fail "$def: envtravelpoint to $target, which is not built"
          [ "$code" = "${password[${target%.env}]:-}" ] ||
            fail "$def: envtravelpoint to $target with the wrong code" ;;
      esac
    done <"$def"
  done
done

# The authors' checker finds nothing in any demo, neither in its source folder nor in its package.
# A Windows build's checker runs through the emulator ctest names in AMBIORA_TOOL_EMULATOR.
read -ra emulator <<<"${AMBIORA_TOOL_EMULATOR:-}"
checker=$bin/ambiora-check
[ ${#emulator[@]} -gt 0 ] && checker=$bin/ambiora-check.exe
if [ -x "$checker" ]; then
  for demo in "${demos[@]}"; do
    for target in "$bin/content/$demo" "$bin/env/$demo.env"; do
      if ! findings=$("${emulator[@]}" "$checker" "$target") || [ -n "$findings" ]; then
        fail "ambiora-check $target: ${findings:-exit status not 0}"
      fi
    done
  done
else
  fail "$checker is missing"
fi

# Between them the demos use every key of the definition file.
for key in mode maxx maxy maxz walktime runtime airtime jumpheight canjump hardlandtiles \
  starting_health startx starty startz jumpsound fallsound signsound signpress airsound \
  wallsound extension panstep volstep behindpitch camera camwalls spy spytiles spyzones \
  spysigns spydoors spypoints spywalls echo coords loadsound envpassword \
  platform block room zone door timer trigger elevator_panel sign signcustom travelpoint \
  envtravelpoint checkpoint item tilespeed ramb amb pannable walkspeed belt hazard; do
  [ -n "${used[$key]:-}" ] || fail "no demo uses the key $key"
done

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "assets: sounds.dat and ${#demos[@]} demo environment(s) are complete"
