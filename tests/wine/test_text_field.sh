#!/usr/bin/env bash
# Text mode under wine: the window's read-only text field holds the focus and the last text said,
# and another program reads it the ways a screen reader does (its text, its accessible name,
# value and states). Library mode: the way to speak is chosen at start-up from the system's
# screen-reader flag; with neither a voice nor UI Automation notifications under wine, speech
# moves to the text field and a line on standard error says why.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

wine_init "$1"
cd "$WINE_BIN" || wine_fail "cannot enter $WINE_BIN"

# The field's answer for a key, after waiting until its text is the expected one.
field_holds() { [ "$(wine_field_value 'Ambiora: ' text)" = "$1" ]; }
expect_field() {
  wine_wait_for "$WINE_TIMEOUT" field_holds "$1" ||
    wine_fail "the text field holds '$(wine_field_value 'Ambiora: ' text)', not '$1'"
}

# --- text mode ---
wine_write_settings "UseTolk = 0"
wine_start ambiora.exe
wine_wait_window '^Ambiora: Main Menu$'
wine_focus "$WINE_WINDOW"
wine_wait_speech "Main Menu"
expect_field "Main Menu"
field=$(wine_read_field 'Ambiora: ')
for expected in focused=1 readonly=1 "accessible_name=Ambiora speech" \
  "accessible_value=Main Menu" accessible_readonly=1 accessible_focused=1; do
  grep -Fxq -- "$expected" <<<"$field" || wine_fail "the text field lacks $expected: $field"
done
wine_key Down
wine_wait_speech "Load an environment"
expect_field "Load an environment"
wine_key g  # the first item that starts with g
wine_wait_speech "Get environments"
expect_field "Get environments"
# Another window takes the focus; back in Ambiora's window, the field has it again.
field_focused() { [ "$(wine_field_value 'Ambiora: ' focused)" = "$1" ]; }
ambiora=$WINE_PID
wine_start notepad.exe
notepad=$WINE_PID
WINE_PID=$ambiora
wine_wait_window 'Notepad'
wine_focus "$WINE_WINDOW"
wine_wait_for "$WINE_TIMEOUT" field_focused 0 ||
  wine_fail "the text field kept the focus while another window was active"
kill -TERM -- "-$notepad" 2>/dev/null
wine_wait_window '^Ambiora: Main Menu$'
wine_focus "$WINE_WINDOW"
wine_wait_for "$WINE_TIMEOUT" field_focused 1 || wine_fail "the text field did not get the focus back"
wine_key Down
wine_wait_speech "Upload environment"
expect_field "Upload environment"
wine_key Escape
wine_wait_exit
[ "$WINE_STATUS" -eq 0 ] || wine_fail "ambiora.exe ended with status $WINE_STATUS"
echo "text mode: the field held each text, with its name and the focus"

# --- library mode, chosen at start-up ---
# $1: the screen-reader flag; $2: the reason the program must give for the text field.
library_mode() {
  rm -rf "$WINE_APPDATA/ambiora"
  : >"$WINE_TMP/speech.log"
  wine_run desktop_probe.exe screen-reader "$1" || wine_fail "cannot set the screen-reader flag"
  wine_start ambiora.exe
  wine_wait_window '^Ambiora: Main Menu$'
  wine_focus "$WINE_WINDOW"
  wine_wait_speech "Main Menu"
  # The text that reached nobody is put in the field.
  expect_field "Main Menu"
  wine_key Down
  expect_field "Load an environment"
  grep -Fq -- "$2" "$WINE_TMP/program.out" ||
    wine_fail "no line says why the field speaks (expected: $2)"
  wine_key Escape
  wine_wait_exit
  [ "$WINE_STATUS" -eq 0 ] || wine_fail "ambiora.exe ended with status $WINE_STATUS"
}
wine_at_exit wine_run desktop_probe.exe screen-reader off
library_mode off "the Windows voice cannot speak"
library_mode on "the running screen reader takes no UI Automation notifications"
echo "library mode: the voice without a screen reader, the screen reader's route with one"
exit 0
