# Helpers for the GUI tests that listen through a real screen reader: a speech-dispatcher of the
# test's own whose only output module writes what it is given to a file, and Orca on the test's
# private buses. Sourced after lib.sh, once gui_init and gui_start_atspi have run:
#
#   . "$(dirname "$0")/screen_reader_lib.sh"
#   sr_start_speechd 0        # module lingers 0 s per text; exports SPEECHD_ADDRESS
#   sr_start_orca             # Orca with a debug log in the test's folder
#   sr_wait_heard "Main Menu" # a text the module was given, whole or as part of an utterance
#
# The module writes "<ns> said <text>" when it starts a text and "<ns> done <text>" once it has
# lingered the given seconds without being stopped (<ns>: wall clock, nanoseconds). Everything
# lives under GUI_TMP (socket, configuration, logs), so parallel runs never meet.

SR_DIR=""
SR_SAID=""

sr_module_dir() {
  local dir
  dir=$(pkg-config --variable=modulebindir speech-dispatcher 2>/dev/null || true)
  for dir in "$dir" /usr/lib/speech-dispatcher-modules /usr/lib/*/speech-dispatcher-modules; do
    [ -n "$dir" ] && [ -x "$dir/sd_generic" ] && { echo "$dir"; return 0; }
  done
  return 1
}

# Starts the daemon; $1: seconds the module lingers on each text before it counts as finished.
sr_start_speechd() {
  local linger=${1:-0}
  command -v speech-dispatcher >/dev/null || gui_skip "speech-dispatcher is not installed"
  local modules
  modules=$(sr_module_dir) || gui_skip "speech-dispatcher has no generic output module"
  SR_DIR="$GUI_TMP/speechd"
  SR_SAID="$SR_DIR/said.txt"
  mkdir -p "$SR_DIR/conf/modules" "$SR_DIR/home" "$SR_DIR/log"
  : >"$SR_SAID"
  cat >"$SR_DIR/conf/speechd.conf" <<EOF
LogLevel 3
AddModule "recorder" "sd_generic" "recorder.conf"
DefaultModule recorder
AudioOutputMethod "alsa"
SymbolsPreproc "none"
EOF
  # The module substitutes the text for the first \$DATA only, hence the variable; the text is
  # written with printf, never read by the shell.
  cat >"$SR_DIR/conf/modules/recorder.conf" <<EOF
GenericExecuteSynth "t=\\'\$DATA\\' && printf '%s said %s\\\\n' \$(date +%s%N) \"\$t\" >> $SR_SAID && sleep $linger && printf '%s done %s\\\\n' \$(date +%s%N) \"\$t\" >> $SR_SAID"
GenericStripPunctChars ""
GenericRecodeFallback "?"
AddVoice "en" "MALE1" "recorder"
GenericLanguage "en" "en" "utf-8"
EOF
  # The module opens an audio device even though it plays nothing: ALSA's null device.
  echo 'pcm.!default { type null }' >"$SR_DIR/home/.asoundrc"
  HOME="$SR_DIR/home" gui_spawn speech-dispatcher --run-single \
    --communication-method unix_socket --socket-path "$SR_DIR/socket" \
    --config-dir "$SR_DIR/conf" --module-dir "$modules" --log-dir "$SR_DIR/log" \
    --pid-file "$SR_DIR/pid" --timeout 0 >"$SR_DIR/log/output.txt" 2>&1
  SR_SPEECHD_PID=$GUI_LAST_PID
  gui_wait_for "$GUI_TIMEOUT" test -S "$SR_DIR/socket" || gui_fail "speech-dispatcher made no socket"
  export SPEECHD_ADDRESS="unix_socket:$SR_DIR/socket"
}

sr_orca_python() {
  local python
  for python in /usr/bin/python3 python3; do
    "$python" -c 'import orca.orca' 2>/dev/null && { echo "$python"; return 0; }
  done
  return 1
}

# Starts Orca on the test's buses with default settings, speaking through the test's daemon,
# and waits until it speaks (its greeting reaches the module). Orca's own launcher is not used:
# it refuses to start while any other Orca of the same user runs anywhere on the machine, and
# with --replace it kills them all, other people's runs included. This starts Orca's main loop
# the way the launcher does, under a process name of its own, so that runs never meet.
sr_start_orca() {
  command -v orca >/dev/null || gui_skip "Orca is not installed (Debian package orca)"
  local python
  python=$(sr_orca_python) || gui_skip "Orca's Python modules are missing"
  [ -n "$SR_DIR" ] || gui_fail "sr_start_speechd must come before sr_start_orca"
  mkdir -p "$GUI_TMP/orca"
  cat >"$GUI_TMP/orca/start.py" <<'PY'
import sys
prefs = sys.argv[1]
from orca import debug
debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(prefs + "/debug.out", "w")
from orca import orca
manager = orca.getSettingsManager()
manager.activate(prefs, {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
PY
  gui_spawn "$python" "$GUI_TMP/orca/start.py" "$GUI_TMP/orca" >"$GUI_TMP/orca/output.txt" 2>&1
  SR_ORCA_PID=$GUI_LAST_PID
  gui_wait_for 30 sr_module_got_anything ||
    gui_fail "Orca never spoke: $(tail -n 5 "$GUI_TMP/orca/output.txt")"
}

sr_module_got_anything() { [ -s "$SR_SAID" ]; }

# Ends Orca and the daemon (they are started again for a fresh start).
sr_stop() {
  local pid
  for pid in ${SR_ORCA_PID:-} ${SR_SPEECHD_PID:-}; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for pid in ${SR_ORCA_PID:-} ${SR_SPEECHD_PID:-}; do
    gui_wait_for 5 bash -c "! kill -0 -- -$pid 2>/dev/null" || kill -KILL -- "-$pid" 2>/dev/null || true
  done
  SR_ORCA_PID="" SR_SPEECHD_PID=""
  rm -rf "$SR_DIR"
}

# The texts the module was given, one a line, in order (without times).
sr_heard() { sed -n 's/^[0-9]* said //p' "$SR_SAID"; }

# Whether the module was given a text that holds $1 as a whole sentence or as all of it.
sr_heard_has() {
  sr_heard | grep -Fq -- "$1"
}

# Whether the text $1 was spoken to its end (the module lingered on it unstopped), alone, with
# only a final full stop or blank of the screen reader's added.
sr_finished() {
  sed -n 's/^[0-9]* done //p' "$SR_SAID" | sed 's/[. ]*$//' | grep -Fxq -- "$1"
}

sr_wait_finished() {
  gui_wait_for "${2:-$GUI_TIMEOUT}" sr_finished "$1"
}

sr_wait_heard() {
  gui_wait_for "${2:-$GUI_TIMEOUT}" sr_heard_has "$1" || sr_fail "never heard: $1"
}

sr_fail() {
  gui_log "heard by the speech module:"
  sed 's/^/[gui]   /' "$SR_SAID" >&2 2>/dev/null || true
  gui_fail "$@"
}
