#!/usr/bin/env bash
# transmold with a path: the file is ported, the backup is made, and the two real message boxes
# ("Done!" then "Warning!") are answered with the keyboard.
set -euo pipefail
bin=$1
work=$(mktemp -d)
xvfb_pid=""
porter_pid=""
cleanup() {
  [ -n "$porter_pid" ] && kill "$porter_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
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

# Waits for the visible window titled exactly $1 and prints its id.
wait_window() {
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}

# Focuses the window (there is no window manager under Xvfb) and presses Enter on its button.
answer() {
  xdotool windowfocus --sync "$1"
  sleep 0.2
  xdotool key --clearmodifiers Return
}

old_text=$'maxx 30\r\nsign 3 4 Hello world sign.ogg\r\ntitle A long  way\r\n'
printf '%s' "$old_text" >"$work/environment.txt"
printf 'an earlier backup\r\n' >"$work/environment.txt.bak"

"$bin/transmold" "$work/environment.txt" &
porter_pid=$!

done_box=$(wait_window "Done!") || fail "no Done! box"
if xdotool search --onlyvisible --name '^Warning!$' >/dev/null 2>&1; then
  fail "the warning box is shown before the first box is closed"
fi
answer "$done_box"
warning_box=$(wait_window "Warning!") || fail "no Warning! box after Done!"
answer "$warning_box"

status=0
wait "$porter_pid" || status=$?
porter_pid=""
[ "$status" -eq 0 ] || fail "transmold exited with $status"

expected=$'maxx\t30\r\nsign\t3\t4\tHello world\tsign.ogg\r\ntitle\tA long\t\tway'
[ "$(cat "$work/environment.txt"; echo x)" = "${expected}x" ] || {
  od -c "$work/environment.txt" >&2
  fail "ported file differs"
}
cmp -s <(printf '%s' "$old_text") "$work/environment.txt.bak" || fail "backup is not the old file"
[ "$(ls "$work" | wc -l)" -eq 2 ] || fail "stray files left: $(ls "$work")"
echo "transmold GUI test passed"
