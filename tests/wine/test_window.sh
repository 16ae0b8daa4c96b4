#!/usr/bin/env bash
# The window under wine: Alt alone leaves the keys to the program (no window menu swallows
# them); P in the game starts the map builder with its argument line, hides the window while it
# runs and shows it again; Alt+F4 closes the window and ends the program with status 0, from a
# menu and from the game; a package named on the command line (a path with a blank, as
# Explorer gives a package dropped onto the program) is played at once and Escape ends it.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

wine_init "$1"
[ -f "$WINE_BIN/fake_builder.exe" ] || wine_skip "fake_builder.exe is not built"
[ -f "$WINE_BIN/env/meadow.env" ] || wine_skip "the meadow demo is not built"

# A copy of the program's folder with a map builder in it.
app="$WINE_TMP/app"
mkdir -p "$app"
cp -r "$WINE_BIN"/{ambiora.exe,OpenAL32.dll,sounds.dat,env,content} "$app"/ ||
  wine_fail "cannot copy the program"
cp "$WINE_BIN/fake_builder.exe" "$app/builder.exe"
export AMBIORA_FAKE_BUILDER_LOG
AMBIORA_FAKE_BUILDER_LOG=$(wine_path "$WINE_TMP/builder.log")
cd "$app" || wine_fail "cannot enter $app"

said_count() { grep -c -- "$1" "$WINE_TMP/speech.log"; }
said_more() { [ "$(said_count "$1")" -gt "$2" ]; }

# --- Alt alone, then Alt+F4 in a menu ---
wine_start ambiora.exe
wine_wait_window '^Ambiora: Main Menu$'
wine_focus "$WINE_WINDOW"
wine_wait_speech "Main Menu"
wine_key alt
wine_key Down
wine_wait_speech "Load an environment"
wine_key F10
wine_key Return
wine_wait_speech "Select an environment to load."
wine_key alt+F4
wine_wait_exit
[ "$WINE_STATUS" -eq 0 ] || wine_fail "Alt+F4 in the load menu ended with status $WINE_STATUS"
echo "keys: Alt and F10 alone leave the keys to the program; Alt+F4 closes from a menu"

# --- the map builder, then Alt+F4 in the game ---
: >"$WINE_TMP/speech.log"
wine_start ambiora.exe
wine_wait_window '^Ambiora: Main Menu$'
wine_focus "$WINE_WINDOW"
wine_wait_speech "Main Menu"
wine_key Down Return
wine_wait_speech "Select an environment to load."
wine_pick_meadow
sleep 1
wine_key p
wine_wait_for "$WINE_TIMEOUT" test -s "$WINE_TMP/builder.log" || wine_fail "the map builder did not run"
[ "$(head -n1 "$WINE_TMP/builder.log" | tr -d '\r')" = "2d meadow environment.txt 3 0 0" ] ||
  wine_fail "the map builder got the arguments '$(head -n1 "$WINE_TMP/builder.log")'"
grep -qx "shown=0" "$WINE_TMP/builder.log" || wine_fail "the window stayed shown while the builder ran"
# Shown again, and in the foreground: the keys reach the game.
wine_wait_window '^Ambiora: meadow$'
before=$(said_count '^3, 0')
wine_key c
wine_wait_for "$WINE_TIMEOUT" said_more '^3, 0' "$before" ||
  wine_fail "the game does not answer keys after the builder"
wine_key alt+F4
wine_wait_exit
[ "$WINE_STATUS" -eq 0 ] || wine_fail "Alt+F4 in the game ended with status $WINE_STATUS"
echo "map builder: started with its arguments, the window hidden meanwhile and shown after"

# --- a package on the command line, as a package dropped onto the program gives it ---
mkdir -p "$WINE_TMP/my packages"
cp "$app/env/meadow.env" "$WINE_TMP/my packages/"
: >"$WINE_TMP/speech.log"
cd "$WINE_TMP" || wine_fail "cannot enter $WINE_TMP"
wine_start "$app/ambiora.exe" "$(wine_path "$WINE_TMP/my packages/meadow.env")"
wine_wait_window '^Ambiora: meadow$'
wine_focus "$WINE_WINDOW"
wine_wait_speech "Meadow gate"
wine_key Escape
wine_wait_exit
[ "$WINE_STATUS" -eq 0 ] || wine_fail "Escape after a package from the command line: status $WINE_STATUS"
echo "command line: the package played at once, and Escape ended the program"
exit 0
