#!/usr/bin/env bash
# Text mode under a real screen-reader bus: every spoken text goes into the window's text field,
# and that field (read through AT-SPI) must be named "Ambiora speech", hold the last spoken text
# and have the focus. Twice: with UseTolk = 0, and in library mode with no speech service to
# reach, where the program says why on standard error and uses the field for the run.
# Usage: test_text_mode_atspi.sh <bin dir>
set -euo pipefail
bin=${1:?usage: $0 <bin dir>}
. "$(dirname "$0")/lib.sh"

python=""
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import pyatspi' 2>/dev/null; then python=$candidate && break; fi
done
[ -n "$python" ] || gui_skip "python3 with pyatspi is missing"
[ -x "$bin/ambiora" ] || gui_skip "$bin/ambiora is not built"

gui_init
gui_start_atspi
work="$GUI_TMP/work"
mkdir -p "$work"
[ -e "$bin/sounds.dat" ] && ln -s "$bin/sounds.dat" "$work/sounds.dat"
cd "$work"

# Starts the program, walks to the first item, and checks the field through AT-SPI.
check_field() {
  : >"$AMBIORA_SPEECH_LOG"
  gui_start "$bin/ambiora"
  gui_wait_window '^Ambiora: '
  gui_focus "$GUI_WINDOW"
  gui_wait_speech "Main Menu"
  gui_key "$GUI_WINDOW" Down
  gui_wait_speech "Load an environment"
  expected=$(gui_last_speech)
  [ "$expected" = "Load an environment" ] || gui_fail "last spoken text is '$expected'"
"$python" - "$expected" "$GUI_TIMEOUT" <<'PY' || gui_fail "the focused text field does not hold the spoken text"
import sys, time
import pyatspi

expected, limit = sys.argv[1], float(sys.argv[2])

def entries(node, depth=0):
    if node is None or depth > 20:
        return
    for child in node:
        if child is None:
            continue
        if child.getRole() in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
            yield child
        yield from entries(child, depth + 1)

def look():
    found = []
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is None or not (window.name or "").startswith("Ambiora: "):
                continue
            for entry in entries(window):
                text = entry.queryText()
                found.append((text.getText(0, text.characterCount),
                              entry.getState().contains(pyatspi.STATE_FOCUSED), entry.name))
    return found

deadline = time.monotonic() + limit
found = []
while time.monotonic() < deadline:
    found = look()
    if (expected, True, "Ambiora speech") in found:
        print("focused text field \"Ambiora speech\" says:", expected)
        sys.exit(0)
    time.sleep(0.2)
print("expected a focused text field named \"Ambiora speech\" with %r; found %r"
      % (expected, found), file=sys.stderr)
sys.exit(1)
PY
  gui_program_running || gui_fail "ambiora ended early"
  kill -TERM "-$GUI_PROGRAM_PID" 2>/dev/null || true
  gui_wait_for "$GUI_TIMEOUT" bash -c "! kill -0 $GUI_PROGRAM_PID 2>/dev/null" ||
    gui_fail "ambiora did not end"
}

gui_write_settings "UseTolk = 0"
check_field
grep -q "speech-dispatcher" "$GUI_TMP/program.out" && gui_fail "text mode spoke of the speech service"

# Library mode, and no speech service at all.
gui_write_settings "UseTolk = 1"
export SPEECHD_ADDRESS="unix_socket:$GUI_TMP/no-speech-dispatcher-here"
check_field
grep -q "speech-dispatcher cannot be reached.*text field" "$GUI_TMP/program.out" ||
  gui_fail "nothing on standard error says why speech went to the field: $(cat "$GUI_TMP/program.out")"
[ "$(grep -c "speech-dispatcher" "$GUI_TMP/program.out")" -eq 1 ] || gui_fail "said more than once"
echo "ok"
