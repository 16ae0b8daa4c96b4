#!/usr/bin/env bash
# Loads the 2D demo environment from the command line, walks with the real window and keyboard,
# and reads the position report and the location from the speech log.
set -u
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$here/lib.sh" ] || { echo "lib.sh is missing" >&2; exit 77; }
. "$here/lib.sh"

# The 2D demo: the demo source whose definition file says mode 2d, packed into bin/env.
demo=""
for source in "$here"/../../assets/content/*/environment.txt; do
  [ -f "$source" ] || continue
  if tr -d '\r' <"$source" | grep -Eiq '^mode	2d$'; then
    name=$(basename "$(dirname "$source")")
    [ -f "$bin/env/$name.env" ] && demo="$bin/env/$name.env" && break
  fi
done
[ -n "$demo" ] || gui_skip "no 2D demo environment in $bin/env"
[ -x "$bin/ambiora" ] || gui_skip "ambiora is not built"

gui_init
cd "$bin" || gui_fail "cannot enter $bin"
gui_start "$bin/ambiora" "$demo"
# The title names the environment once the game has started.
gui_wait_window "^Ambiora: $(basename "$demo" .env)\$"
gui_focus "$GUI_WINDOW"
sleep 1

# The number of position reports so far, and the x of the last one ("x, y on tile").
reports() { grep -Ec '^-?[0-9]+, -?[0-9]+' "$AMBIORA_SPEECH_LOG"; }
lastx() { grep -E '^-?[0-9]+, -?[0-9]+' "$AMBIORA_SPEECH_LOG" | tail -n1 | cut -d, -f1; }
report() {
  local before
  before=$(reports)
  gui_key "$GUI_WINDOW" c
  gui_wait_for "$GUI_TIMEOUT" test "$(reports)" -gt "$before" || gui_fail "no position report"
}

report
x0=$(lastx)
xdotool keydown --window "$GUI_WINDOW" Right
sleep 1.5
xdotool keyup --window "$GUI_WINDOW" Right
sleep 0.3
report
x1=$(lastx)
[ "$x1" -gt "$x0" ] || gui_fail "walking right did not move the player ($x0 -> $x1)"

# B speaks the location: a zone name or "No location".
lines=$(wc -l <"$AMBIORA_SPEECH_LOG")
gui_key "$GUI_WINDOW" b
gui_wait_for "$GUI_TIMEOUT" test "$(wc -l <"$AMBIORA_SPEECH_LOG")" -gt "$lines" ||
  gui_fail "B said nothing"
location=$(gui_last_speech)
source_dir="$here/../../assets/content/$(basename "$demo" .env)"
if [ "$location" != "No location" ] && [ -f "$source_dir/environment.txt" ]; then
  tr -d '\r' <"$source_dir/environment.txt" | awk -F'\t' 'tolower($1)=="zone"{print $NF}' |
    grep -Fxq -- "$location" || gui_fail "B said '$location', which is no zone of the demo"
fi

# Escape ends a command-line start; the window may be gone before xdotool sends the release.
xdotool key --window "$GUI_WINDOW" Escape 2>/dev/null || true
gui_wait_for "$GUI_TIMEOUT" bash -c "! kill -0 $GUI_PROGRAM_PID 2>/dev/null" ||
  gui_fail "Escape did not end the program"
echo "walked from x $x0 to x $x1; location: $location"
exit 0
