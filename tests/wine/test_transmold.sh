#!/usr/bin/env bash
# transmold.exe under wine: an old-format file given on the command line, and one chosen in the
# open-file dialog, are ported to exactly the bytes the Linux build writes, each with its backup;
# the "Done!" and then the "Warning!" box are answered with the keyboard. Needs AMBIORA_LINUX_BIN
# (the Linux build's bin folder) for the bytes to compare with.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

wine_init "$1"
linux_bin=${AMBIORA_LINUX_BIN:-}
[ -n "$linux_bin" ] || wine_skip "AMBIORA_LINUX_BIN names no Linux build to compare with"
[ -x "$linux_bin/transmold" ] || wine_fail "no Linux transmold in $linux_bin"
cd "$WINE_BIN" || wine_fail "cannot enter $WINE_BIN"

# Lines that show every rule: a single space, text columns with blanks, doubled blanks, a
# leading digit, random(), sound names in any case, other extensions, UTF-8 text, an empty line
# and no line end after the last line.
old=$'maxx 30\r\nsign 3 4 Hello world sign.ogg\r\ntitle A long  way\r\nsign 1 2 a none b thing.mp3\r\n12 34 56\r\nramb 1 9 random(1,5) 2 x.Flac\r\nsign 5 0 Caf\xc3\xa9 f\xc3\xbcr alle gr\xc3\xbc\xc3\x9fe.WAV 2\r\n\r\nexit 7 8'
for copy in linux given chosen; do
  mkdir -p "$WINE_TMP/$copy"
  printf '%s' "$old" >"$WINE_TMP/$copy/environment.txt"
done
TRANSMOLD_NO_GUI=1 "$linux_bin/transmold" "$WINE_TMP/linux/environment.txt" >/dev/null ||
  wine_fail "the Linux transmold failed"

# Answers the two boxes, in order, and waits for the end.
answer_boxes() {
  wine_wait_window '^Done!$'
  local texts
  texts=$(wine_run desktop_probe.exe texts "Done!" 2>/dev/null | tr -d '\r')
  grep -Fq "text=The environment has been ported. A backup of the environment has been created in" \
    <<<"$texts" || wine_fail "the first box does not say what was done: $texts"
  wine_window_shown '^Warning!$' && wine_fail "the warning is shown before the first box is closed"
  wine_focus "$WINE_WINDOW"
  wine_key Return
  wine_wait_window '^Warning!$'
  wine_focus "$WINE_WINDOW"
  wine_key Return
  wine_wait_exit
  [ "$WINE_STATUS" -eq 0 ] || wine_fail "transmold.exe ended with status $WINE_STATUS"
}

same_as_linux() {
  cmp -s "$WINE_TMP/linux/environment.txt" "$WINE_TMP/$1/environment.txt" || {
    od -c "$WINE_TMP/$1/environment.txt" | head -n 20 >&2
    wine_fail "the $1 file was ported to other bytes than on Linux"
  }
  cmp -s <(printf '%s' "$old") "$WINE_TMP/$1/environment.txt.bak" ||
    wine_fail "the $1 file's backup is not the old file"
}

wine_start transmold.exe "$(wine_path "$WINE_TMP/given/environment.txt")"
answer_boxes
same_as_linux given

wine_start transmold.exe
wine_wait_window '^locate the file you wish to port$'
wine_focus "$WINE_WINDOW"
xdotool type --delay 40 "$(wine_path "$WINE_TMP/chosen/environment.txt")"
wine_key Return
answer_boxes
same_as_linux chosen
echo "transmold: both files ported byte for byte as on Linux, with their backups"
exit 0
