#!/usr/bin/env bash
# A real fault under wine shows the "Vantor Runtime Error" box with the report: No ends the
# program without touching the clipboard, Yes puts the report, with the faulting file and line,
# on it; both end with exit code 0. And the shipped ambiora.exe keeps the line table the report
# reads: the helper names the same source lines for its code as binutils does.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

wine_init "$1"
cd "$WINE_BIN" || wine_fail "cannot enter $WINE_BIN"
[ -f fault_trigger.exe ] || wine_skip "fault_trigger.exe is not built"

clipboard() { wine_run desktop_probe.exe clipboard 2>/dev/null; }

# Faults, checks the box, answers it with the key, and checks the exit code.
fault_and_answer() {
  local how=$1 key=$2
  wine_start fault_trigger.exe "$how"
  wine_wait_window '^Vantor Runtime Error$'
  local texts
  texts=$(wine_run desktop_probe.exe texts "Vantor Runtime Error" 2>/dev/null | tr -d '\r')
  grep -Fq "text=A runtime error occured." <<<"$texts" || wine_fail "the box does not say what happened: $texts"
  grep -Fq "Would you like To copy this To the clipboard?" <<<"$texts" ||
    wine_fail "the box does not offer the copy: $texts"
  wine_focus "$WINE_WINDOW"
  wine_key "$key"
  wine_wait_exit
  [ "$WINE_STATUS" -eq 0 ] || wine_fail "$how: exit code $WINE_STATUS"
}

wine_run desktop_probe.exe set-clipboard "before the fault" || wine_fail "cannot set the clipboard"
fault_and_answer null n
[ "$(clipboard)" = "before the fault" ] || wine_fail "No changed the clipboard: $(clipboard)"

fault_and_answer divide Return  # Yes is the default button
line=$(grep -n '// fault here: divide$' "$WINE_ROOT/tests/fault/fault_trigger.cpp" | cut -d: -f1)
expected=$(printf 'File: fault_trigger.cpp\nLine: %s\n\nDivision by zero x' "$line")
copied="$(clipboard)x"
[ "$copied" = "$expected" ] || wine_fail "Yes did not copy the report: $copied"
echo "fault report: No leaves the clipboard, Yes copies the report with its source line"

# The line table of the program players get, against binutils' reading of it.
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null || wine_skip "$objdump is missing"
base=$("$objdump" -p ambiora.exe | awk '$1 == "ImageBase" { print $2 }')
# Rows of the program's own sources, each the last one at its address (the one in effect there),
# a dozen of them spread over the table.
rows=$("$objdump" --dwarf=decodedline ambiora.exe 2>/dev/null |
  awk '$3 ~ /^0x/ { if (row != "" && $3 != address) print row
                    row = ($1 ~ /^[a-z_]+\.cpp$/ && $2 ~ /^[0-9]+$/) ? $1 " " $2 " " $3 : ""
                    address = $3 }' |
  awk 'NR % 997 == 1' | head -n 12)
[ -n "$rows" ] || wine_fail "ambiora.exe has no line table"
checked=0
while read -r file number address; do
  offset=$(printf '0x%x' $((address - 0x$base)))
  got=$(AMBIORA_FAULT_REPORT_PRINT=1 wine_run ambiora-fault-report.exe $'\nInvalid memory access' \
    "$(wine_path "$WINE_BIN/ambiora.exe")" "$offset" 0x0 | tr -d '\r' | head -n2 | tr '\n' ' ')
  [ "$got" = "File: $file Line: $number " ] ||
    wine_fail "at $address the report names '$got', binutils $file line $number"
  checked=$((checked + 1))
done <<<"$rows"
echo "line table: $checked positions of ambiora.exe named as binutils names them"
exit 0
