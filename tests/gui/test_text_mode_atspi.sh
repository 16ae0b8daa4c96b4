#!/usr/bin/env bash
# Text mode under a real screen-reader bus: with UseTolk = 0 every spoken text goes into the
# window's text field, and that field (read through AT-SPI) must hold the last spoken text and
# have the focus. Usage: test_text_mode_atspi.sh <bin dir>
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
gui_write_settings "UseTolk = 0"

work="$GUI_TMP/work"
mkdir -p "$work"
[ -e "$bin/sounds.dat" ] && ln -s "$bin/sounds.dat" "$work/sounds.dat"
cd "$work"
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
                              entry.getState().contains(pyatspi.STATE_FOCUSED)))
    return found

deadline = time.monotonic() + limit
found = []
while time.monotonic() < deadline:
    found = look()
    if (expected, True) in found:
        print("focused text field says:", expected)
        sys.exit(0)
    time.sleep(0.2)
print("expected a focused text field with %r; found %r" % (expected, found), file=sys.stderr)
sys.exit(1)
PY
gui_program_running || gui_fail "ambiora ended early"
echo "ok"
