#!/usr/bin/env bash
# Ambiora heard through a real Orca: Orca, at-spi and a speech-dispatcher whose only output
# module writes what it is given to a file, all on the test's own buses and socket.
#  1. Text mode: the first words ("Main Menu") are heard whole while Orca announces the window.
#  2. Library mode: "Main Menu" is heard whole too, Orca's own announcement of the window
#     notwithstanding (the module lingers on every text and notes whether it was cut off).
#  3. Text mode, over a walk through every main menu item and into the meadow demo: every text
#     the program says reaches Orca; the share and the time from a key press to the start of
#     Orca's speech of it are printed.
# Usage: test_orca.sh <bin dir>
set -u
bin=$(cd "${1:?usage: $0 <bin dir>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
. "$here/screen_reader_lib.sh"

command -v orca >/dev/null || gui_skip "Orca is not installed (Debian package orca; scripts/install-deps.sh installs it)"
[ -x "$bin/ambiora" ] || gui_skip "$bin/ambiora is not built"

gui_init
gui_start_atspi

work="$GUI_TMP/work"
mkdir -p "$work"
[ -e "$bin/sounds.dat" ] && ln -s "$bin/sounds.dat" "$work/sounds.dat"
[ -d "$bin/env" ] && cp -r "$bin/env" "$work/env"
cd "$work" || gui_fail "no working folder"

# Starts the program with the speech setting ($1: 0 text, 1 library) and waits for its window;
# focuses it unless $2 is "unfocused".
start_program() {
  gui_write_settings "UseTolk = $1"
  : >"$AMBIORA_SPEECH_LOG"
  gui_start "$bin/ambiora"
  gui_wait_window '^Ambiora: '
  [ "${2:-}" = unfocused ] || gui_focus "$GUI_WINDOW"
  gui_wait_speech "Main Menu"
}

log_longer_than() { [ "$(wc -l <"$AMBIORA_SPEECH_LOG")" -gt "$1" ]; }

stop_program() {
  kill -TERM "-$GUI_PROGRAM_PID" 2>/dev/null || true
  gui_wait_for "$GUI_TIMEOUT" bash -c "! kill -0 $GUI_PROGRAM_PID 2>/dev/null" ||
    gui_fail "ambiora did not end"
}

# A fresh daemon and Orca for each part (what one part left queued never reaches the next).
start_listening() {
  sr_stop
  sr_start_speechd "$1"
  sr_start_orca
}

# --- 1 and 2: the first words, whole, in both modes ----------------------------------------
# The window gets the focus, and Orca announces it, while "Main Menu" is being said (in text
# mode Orca says the field's text itself, so there the focus comes first).
for mode in ${SR_FIRST_WORDS_MODES-0 1}; do
  start_listening 2
  if [ "$mode" = 1 ]; then
    start_program 1 unfocused
    sr_wait_heard "Main Menu"
    gui_focus "$GUI_WINDOW"
    sr_wait_heard "frame"
  else
    start_program 0
  fi
  # Whole: the module lingered on it to the end without being stopped.
  sr_wait_finished "Main Menu" 30 || sr_fail "mode $mode: \"Main Menu\" was cut off or never heard"
  stop_program
done
gui_log "\"Main Menu\" heard whole in text mode and in library mode"

# --- 1 and 3: a walk through the main menu and into the meadow demo, in text mode -----------
[ -f "$work/env/meadow.env" ] || gui_skip "no meadow demo in $bin/env"
start_listening 0
start_program 0
sr_wait_heard "Main Menu"
keys_at="$GUI_TMP/key-times.txt"
: >"$keys_at"
# Presses one key, notes when (and whether a load follows it), and waits until the program has
# said something for it.
press_as() {
  local kind=$1 before
  shift
  before=$(wc -l <"$AMBIORA_SPEECH_LOG")
  echo "$(date +%s%N) $before $kind" >>"$keys_at"
  gui_key "$GUI_WINDOW" "$@"
  gui_wait_for "$GUI_TIMEOUT" log_longer_than "$before" || gui_fail "$* said nothing"
  sleep 0.5
}
press() { press_as key "$@"; }
for _ in 1 2 3 4 5 6 7 8 9; do press Down; done  # every item, to Exit
gui_speech_has "Exit" || gui_fail "the walk never reached Exit"
for _ in 1 2 3 4 5 6 7 8; do press Up; done    # back to Load an environment
press Return     # the load menu
until gui_last_speech | grep -q '^meadow: '; do press Down; done
press_as load Return  # loads the meadow: its zone is said when play starts
sleep 1
press h          # health
press c          # position
press b          # location
xdotool keydown --window "$GUI_WINDOW" Right; sleep 2.5; xdotool keyup --window "$GUI_WINDOW" Right
press c
press shift+Right  # what lies east
press s          # inventory
press Escape     # back to the main menu

# Orca may lag behind on a busy machine: it is given time, while the program still runs (Orca
# asks the program about each event), before what it said is counted.
"$(command -v python3)" - "$AMBIORA_SPEECH_LOG" "$SR_SAID" "$keys_at" "$GUI_TIMEOUT" <<'PY' || gui_fail "not every text reached Orca"
import re, statistics, sys, time
log, said, keys, limit = sys.argv[1:5]
# Orca splits texts at sentences and drops some punctuation: compare letters and digits only.
def norm(text):
    return re.sub(r"[^0-9a-z]+", "", text.lower())
lines = [norm(l) for l in open(log, encoding="utf-8", errors="replace")]
texts = [t for t in lines if t]
def read_heard():
    heard = []  # (ns, text)
    for line in open(said, encoding="utf-8", errors="replace"):
        m = re.match(r"(\d+) said (.*)", line.rstrip("\n"))
        if m:
            heard.append((int(m.group(1)), norm(m.group(2))))
    return heard
deadline = time.monotonic() + float(limit)
while True:
    heard = read_heard()
    everything = "".join(t for _, t in heard)
    missing = [t for t in texts if t not in everything]
    if not missing or time.monotonic() > deadline:
        break
    time.sleep(0.5)
print("texts said: %d, reached Orca: %d (%.1f %%)"
      % (len(texts), len(texts) - len(missing), 100.0 * (len(texts) - len(missing)) / max(len(texts), 1)))
for t in missing:
    print("  never reached Orca: %r" % t)
# Key press to the start of Orca's speech of the first text said for that key.
delays = {"key": [], "load": []}
for entry in open(keys).read().split("\n"):
    if not entry:
        continue
    at, before, kind = entry.split()
    following = [t for t in lines[int(before):] if t]
    if not following:
        continue
    start = next((ns for ns, t in heard if ns >= int(at) and t and following[0].startswith(t)), None)
    if start is not None:
        delays[kind].append((start - int(at)) / 1e6)
def p95(values):
    return values[min(len(values) - 1, int(round(0.95 * (len(values) - 1))))]
keys_ms = sorted(delays["key"])
if keys_ms:
    print("key press to the start of Orca's speech: %d keys, median %.0f ms, p95 %.0f ms, max %.0f ms"
          % (len(keys_ms), statistics.median(keys_ms), p95(keys_ms), keys_ms[-1]))
for ms in delays["load"]:
    print("Enter on a package to the new map's first words (loading included): %.0f ms" % ms)
sys.exit(0 if not missing else 1)
PY
stop_program
echo "ok"
