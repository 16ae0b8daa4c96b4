#!/usr/bin/env bash
# The real ambiora.exe under wine: it starts and says "Main Menu", loads the meadow demo through
# the menus, answers C with the position, walks, plays the environment, and Escape twice ends it
# with status 0. What it plays is recorded through OpenAL Soft's wave writer; with AMBIORA_LINUX_BIN
# (the Linux build's bin folder) the Linux program plays the same steps in the same display, and
# the environment's level must agree within 0.5 dB on each channel.
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

export ALSOFT_DRIVERS=wave
wine_init "$1"
[ -f "$WINE_BIN/env/meadow.env" ] || wine_skip "the meadow demo is not built"

main_menus() { grep -cFx "Main Menu" "$WINE_TMP/speech.log"; }
more_main_menus() { [ "$(main_menus)" -gt "$1" ]; }

# The same steps for both programs: menus, the meadow, a position report, leaving.
# $1: how to give the window the focus.
play_meadow() {
  local focus=$1
  wine_wait_window '^Ambiora: Main Menu$'
  "$focus" "$WINE_WINDOW"
  wine_wait_speech "Main Menu"
  wine_key Down
  wine_wait_speech "Load an environment"
  wine_key Return
  wine_wait_speech "Select an environment to load."
  wine_pick_meadow
  sleep 2
  wine_key c
  wine_wait_for "$WINE_TIMEOUT" grep -Eq '^3, 0( |$)' "$WINE_TMP/speech.log" ||
    wine_fail "C did not say the position"
  # Three steps east, onto the checkpoint: its loop plays where the player stands, on both
  # channels alike, and the rest of the meadow's sounds around it.
  xdotool key --delay 400 Right Right Right
  sleep 0.5
  wine_key c
  wine_wait_for "$WINE_TIMEOUT" grep -Eq '^6, 0( |$)' "$WINE_TMP/speech.log" ||
    wine_fail "the player did not walk three steps east"
  sleep 8
  local menus
  menus=$(main_menus)
  wine_key Escape
  wine_wait_for "$WINE_TIMEOUT" more_main_menus "$menus" ||
    wine_fail "Escape did not leave the game for the main menu"
  sleep 0.5
  wine_key Escape
}

# --- Windows ---
cat >"$WINE_TMP/alsoft.ini" <<EOF
[wave]
file=$(wine_path "$WINE_TMP/windows.wav")
EOF
export ALSOFT_CONF
ALSOFT_CONF=$(wine_path "$WINE_TMP/alsoft.ini")
cd "$WINE_BIN" || wine_fail "cannot enter $WINE_BIN"
wine_start ambiora.exe
play_meadow wine_focus
wine_wait_exit
[ "$WINE_STATUS" -eq 0 ] || wine_fail "ambiora.exe ended with status $WINE_STATUS"
position=$(grep -E '^[36], 0' "$WINE_TMP/speech.log" | tr '\n' ';')
[ -s "$WINE_TMP/windows.wav" ] || wine_fail "nothing was recorded"
windows_levels=$(python3 "$here/wave_levels.py" "$WINE_TMP/windows.wav") ||
  wine_fail "the recording holds no environment"
echo "windows: $position; levels $windows_levels"

# --- Linux, the same steps ---
linux_bin=${AMBIORA_LINUX_BIN:-}
if [ -z "$linux_bin" ]; then
  echo "no AMBIORA_LINUX_BIN: the levels are not compared with the Linux build"
  exit 0
fi
[ -x "$linux_bin/ambiora" ] || wine_fail "no Linux program in $linux_bin"
mv "$WINE_TMP/speech.log" "$WINE_TMP/windows-speech.log"
: >"$WINE_TMP/speech.log"
cat >"$WINE_TMP/alsoft-linux.ini" <<EOF
[wave]
file=$WINE_TMP/linux.wav
EOF
linux_focus() {
  xdotool windowfocus --sync "$1" 2>/dev/null || wine_fail "cannot focus window $1"
  sleep 0.5
}
(
  export HOME="$WINE_TMP/home" XDG_CONFIG_HOME="$WINE_TMP/config" GSETTINGS_BACKEND=memory
  export AMBIORA_SPEECH_LOG="$WINE_TMP/speech.log" ALSOFT_CONF="$WINE_TMP/alsoft-linux.ini"
  mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
  echo "DisableAutoSpawn" >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
  cd "$linux_bin" && exec setsid ./ambiora >"$WINE_TMP/program.out" 2>&1
) &
WINE_PID=$!
WINE_PIDS+=("$WINE_PID")
play_meadow linux_focus
wine_wait_exit
[ "$WINE_STATUS" -eq 0 ] || wine_fail "the Linux program ended with status $WINE_STATUS"
linux_position=$(grep -E '^[36], 0' "$WINE_TMP/speech.log" | tr '\n' ';')
[ "$linux_position" = "$position" ] ||
  wine_fail "the position differs: '$position' on Windows, '$linux_position' on Linux"
python3 "$here/wave_levels.py" "$WINE_TMP/windows.wav" "$WINE_TMP/linux.wav" ||
  wine_fail "the environment's level differs by more than 0.5 dB"
exit 0
