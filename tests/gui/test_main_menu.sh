#!/bin/bash
# The real program in a real window: the main menu speaks, Down moves, Exit ends it with 0, and
# closing the window (politely, or by destroying it) ends it with 0 too.
set -u
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$here/lib.sh" ] || { echo "lib.sh is missing" >&2; exit 77; }
. "$here/lib.sh"

gui_init
work="$GUI_TMP/work"
mkdir -p "$work"
cd "$work" || gui_fail "no working folder"

# Asks the window to close the way a window manager does: a WM_DELETE_WINDOW client message.
send_delete() { python3 "$here/send_delete.py" "$1"; }

program_ended() { ! kill -0 "$GUI_PROGRAM_PID" 2>/dev/null; }

# Waits for the program to end and checks its exit code.
expect_exit_zero() {
  gui_wait_for "$GUI_TIMEOUT" program_ended || gui_fail "$1: the program is still running"
  wait "$GUI_PROGRAM_PID"
  local code=$?
  [ "$code" -eq 0 ] || gui_fail "$1: exit code $code"
}

start() {
  : >"$AMBIORA_SPEECH_LOG"
  gui_start "$bin/ambiora"
  gui_wait_window '^Ambiora: '
  gui_focus "$GUI_WINDOW"
  gui_wait_speech "Main Menu"
}

# 1. Speak, move, choose Exit.
start
gui_key "$GUI_WINDOW" Down
gui_wait_speech "Load an environment"
gui_key "$GUI_WINDOW" End
gui_wait_speech "Exit"
# The window may be gone before the key's release is sent: that error is expected.
xdotool key --window "$GUI_WINDOW" Return 2>/dev/null
expect_exit_zero "Exit item"
[ -d "$work/env" ] && [ -d "$work/content" ] || gui_fail "env/ and content/ were not created"

# 2. The window manager's close request.
start
send_delete "$GUI_WINDOW" || gui_fail "cannot send the close request"
expect_exit_zero "close request"

# 3. The window destroyed from outside.
start
xdotool windowclose "$GUI_WINDOW" 2>/dev/null
expect_exit_zero "window destroyed"

echo "ok"
