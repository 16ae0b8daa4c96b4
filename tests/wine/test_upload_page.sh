#!/usr/bin/env bash
# "Upload environment" under wine hands the service's upload page to the system's shell, which
# opens it with the program registered for web addresses: here a stand-in that writes down the
# address it was given. Ambiora goes on with the main menu at once, and closing its window
# ends it with status 0.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

wine_init "$1"
[ -f "$WINE_BIN/argument_echo.exe" ] || wine_skip "argument_echo.exe is not built"
cd "$WINE_BIN" || wine_fail "cannot enter $WINE_BIN"

# The browser for https addresses, in the GUI tests' wine prefix (wine 8 reads the classes of
# the machine only), and wine's own browser again afterwards.
key='HKLM\Software\Classes\https\shell\open\command'
browser=$(wine_run reg query "$key" /ve 2>/dev/null | tr -d '\r' | sed -n 's/^ *(Default) *REG_SZ *//p')
[ -n "$browser" ] || wine_fail "wine names no browser for https"
handler="\"$(wine_path "$WINE_BIN/argument_echo.exe")\" \"$(wine_path "$WINE_TMP/opened.txt")\" \"%1\""
forget_handler() { wine_run reg add "$key" /ve /d "$browser" /f >/dev/null 2>&1; }
wine_at_exit forget_handler
wine_run reg add "$key" /ve /d "$handler" /f >/dev/null 2>&1 || wine_fail "cannot register the stand-in"

wine_write_settings "ServiceHost = service.invalid"
wine_start ambiora.exe
wine_wait_window '^Ambiora: Main Menu$'
wine_focus "$WINE_WINDOW"
wine_wait_speech "Main Menu"
wine_key u  # "Upload environment"
wine_wait_speech "Upload environment"
menus=$(grep -cFx "Main Menu" "$WINE_TMP/speech.log")
wine_key Return
wine_wait_for "$WINE_TIMEOUT" test -s "$WINE_TMP/opened.txt" ||
  wine_fail "no browser was started for the upload page"
[ "$(tr -d '\r' <"$WINE_TMP/opened.txt")" = "https://service.invalid/uploadenv.php" ] ||
  wine_fail "the browser got '$(cat "$WINE_TMP/opened.txt")'"
more_menus() { [ "$(grep -cFx "Main Menu" "$WINE_TMP/speech.log")" -gt "$menus" ]; }
wine_wait_for "$WINE_TIMEOUT" more_menus || wine_fail "the main menu did not come back"
# The browser has the focus now: the window is closed from outside, as its close button does.
wine_run desktop_probe.exe close "Ambiora: Main Menu" || wine_fail "cannot close the window"
wine_wait_exit
[ "$WINE_STATUS" -eq 0 ] || wine_fail "ambiora.exe ended with status $WINE_STATUS"
echo "upload page: the shell opened https://service.invalid/uploadenv.php"
exit 0
