#!/usr/bin/env bash
# A real fault shows the "Vantor Runtime Error" window: No ends the program without touching the
# clipboard, Yes puts the report on it; both end with exit code 0.
set -euo pipefail
bin=$1
xvfb_pid=""
fault_pid=""
cleanup() {
  [ -n "$fault_pid" ] && kill "$fault_pid" 2>/dev/null || true
  # The clipboard keeper started by this test, if it outlived the test.
  for pid in $(pgrep -f "^$bin/ambiora-fault-report" || true); do kill "$pid" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 130 160); do
    if [ ! -e /tmp/.X11-unix/X$n ] && [ ! -e /tmp/.X$n-lock ]; then break; fi
  done
  Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 1 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || fail "no X display"
fi

# A Python that has the GTK bindings, to read and take the clipboard.
python=""
for candidate in /usr/bin/python3 python3; do
  if "$candidate" -c 'import gi' 2>/dev/null; then python=$candidate; break; fi
done
[ -n "$python" ] || fail "no python3 with gi"
clipboard_script='
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk, Gdk
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
if sys.argv[1] == "read":
    text = clipboard.wait_for_text()
    sys.stdout.write("<nothing>" if text is None else text)
else:
    clipboard.set_text(sys.argv[2], -1)
    Gdk.Display.get_default().sync()
'
clipboard() { "$python" -c "$clipboard_script" "$@"; }

wait_window() {
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

# Faults, answers the window with the given keys, and checks the exit code.
fault_and_answer() {
  local how=$1 keys=$2
  "$bin/fault_trigger" "$how" &
  fault_pid=$!
  local window
  window=$(wait_window "Vantor Runtime Error") || fail "no report window for $how"
  xdotool windowfocus --sync "$window"
  sleep 0.3
  xdotool key --clearmodifiers "$keys"
  local status=0
  wait "$fault_pid" || status=$?
  fault_pid=""
  [ "$status" -eq 0 ] || fail "$how: exit code $status"
}

clipboard take "before the fault"
fault_and_answer null alt+n
case "$(clipboard read)" in *"Invalid memory access") fail "No copied the report" ;; esac

fault_and_answer divide Return  # Yes is the default button
# The report names the faulting source line when the build keeps debug information.
copied=$(clipboard read; echo x)
case "$copied" in
  $'\nDivision by zero x' | "File: fault_trigger.cpp"$'\n'"Line: "*$'\n\nDivision by zero x') ;;
  *) fail "Yes did not copy the report: $copied" ;;
esac

# The copy is served until something else is copied; then its keeper ends.
clipboard take "after the test"
for _ in $(seq 1 50); do
  pgrep -f "^$bin/ambiora-fault-report" >/dev/null || break
  sleep 0.1
done
! pgrep -f "^$bin/ambiora-fault-report" >/dev/null || fail "the clipboard keeper did not end"
echo "fault report GUI test passed"
