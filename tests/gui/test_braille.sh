#!/bin/bash
# The real program's braille: a BRLTTY of the test's own (its Virtual driver, whose display this
# test plays, and its BrlAPI on a socket and key of its own, named to the program through
# BRLAPI_HOST and BRLAPI_AUTH). What the program says in screen reader library mode shows on the
# display once its window is the active one (speech itself falls back to the text field here: the
# test has no speech-dispatcher, and braille goes on regardless); the display follows the latest
# text; after "Braille: off" in Options nothing more reaches it.
set -u
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$here/lib.sh" ] || { echo "lib.sh is missing" >&2; exit 77; }
. "$here/lib.sh"

brltty=$(PATH="$PATH:/usr/sbin:/sbin" command -v brltty) ||
  gui_skip "brltty is not installed (scripts/install-deps.sh installs it)"
gui_init
work="$GUI_TMP/work"
mkdir -p "$work"
[ -e "$bin/sounds.dat" ] && ln -s "$bin/sounds.dat" "$work/sounds.dat"
cd "$work" || gui_fail "no working folder"

# BrlAPI's own socket folder when it can be written, else TCP on the loopback.
if [ -w /var/lib/BrlAPI ]; then prefix=":"; else prefix="127.0.0.1:"; fi
n=$((1000 + RANDOM % 20000))
while [ -e "/var/lib/BrlAPI/$n" ]; do n=$((n + 1)); done
head -c 32 /dev/urandom >"$GUI_TMP/brlapi.key"
export BRLAPI_HOST="$prefix$n" BRLAPI_AUTH="keyfile:$GUI_TMP/brlapi.key"
gui_spawn "$brltty" --no-daemon --standard-error --quiet --stay-privileged \
  --configuration-file=/dev/null --preferences-file="$GUI_TMP/brltty.prefs" \
  --updatable-directory="$GUI_TMP" --writable-directory="$GUI_TMP" --pid-file="$GUI_TMP/brltty.pid" \
  --braille-driver=vr --braille-device="server:$GUI_TMP/display" --screen-driver=no \
  --speech-driver=no --api-parameters="host=$BRLAPI_HOST,auth=$BRLAPI_AUTH" \
  >"$GUI_TMP/brltty.log" 2>&1

# The display: 40 cells; every text it is given goes to shown.txt, one line each.
shown="$GUI_TMP/shown.txt"
: >"$shown"
cat >"$GUI_TMP/display.py" <<'PY'
import socket, sys, time
path, out = sys.argv[1], sys.argv[2]
s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
for _ in range(500):
    try:
        s.connect(path)
        break
    except OSError:
        time.sleep(0.02)
s.sendall(b"cells 40\n")
pending = b""
with open(out, "a", buffering=1, encoding="utf-8") as f:
    while True:
        data = s.recv(4096)
        if not data:
            break
        pending += data
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            text = line.decode("utf-8", "replace").rstrip("\r")
            if text.startswith('Visual "'):
                f.write(text[len('Visual "'):-1].rstrip() + "\n")
PY
gui_spawn python3 "$GUI_TMP/display.py" "$GUI_TMP/display" "$shown"

shown_has() { grep -Fxq -- "$1" "$shown"; }
wait_shown() {
  gui_wait_for "$GUI_TIMEOUT" shown_has "$1" && return 0
  cat "$GUI_TMP/program.out" >&2
  gui_fail "never shown in braille: $1 (shown: $(tr '\n' '|' <"$shown"))"
}

gui_start "$bin/ambiora"
gui_wait_window '^Ambiora: '
gui_focus "$GUI_WINDOW"
gui_wait_speech "Main Menu"
wait_shown "Main Menu"
gui_key "$GUI_WINDOW" Down
gui_wait_speech "Load an environment"
wait_shown "Load an environment"

# Options, the last item: braille off. What is said afterwards no longer reaches the display.
gui_key "$GUI_WINDOW" End Up Up Return
gui_wait_speech "Options"
gui_key "$GUI_WINDOW" End
wait_shown "Braille: on"
gui_key "$GUI_WINDOW" Left
gui_wait_speech "Braille: off"
gui_key "$GUI_WINDOW" Up
gui_wait_speech "Spatial mode: Stereo pan"
sleep 1
shown_has "Spatial mode: Stereo pan" && gui_fail "braille was off, yet the display showed a text"
shown_has "Braille: off" && gui_fail "braille was off, yet the display showed its own switch"
echo "ok"
