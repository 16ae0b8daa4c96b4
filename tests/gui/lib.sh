# Shared helpers for the GUI tests: sourced by tests/gui/test_*.sh.
#
#   . "$(dirname "$0")/lib.sh"
#   gui_init                       # temp home, private D-Bus and accessibility buses, cleanup trap
#   gui_start "$bin/ambiora"       # runs the program with the speech log in the temp folder
#   gui_wait_window '^Ambiora: '  # sets GUI_WINDOW
#   gui_focus "$GUI_WINDOW"; gui_wait_speech "Main Menu"; gui_key "$GUI_WINDOW" Down
#
# Every wait has a timeout; every process started here is killed when the script exits.
# Exit code 77 tells ctest that the test was skipped.

GUI_SKIP=77
GUI_TIMEOUT=${GUI_TIMEOUT:-20}   # seconds, for every wait
GUI_PIDS=()                      # process groups to end on exit
GUI_TMP=""

gui_log() { echo "[gui] $*" >&2; }

gui_fail() {
  gui_log "FAIL: $*"
  if [ -n "$GUI_TMP" ] && [ -s "$GUI_TMP/speech.log" ]; then
    gui_log "speech log:"
    sed 's/^/[gui]   /' "$GUI_TMP/speech.log" >&2
  fi
  exit 1
}

gui_skip() {
  gui_log "SKIP: $*"
  exit "$GUI_SKIP"
}

# Releases every key the X server holds down. A program that ends on a key press can take its
# window away before the release arrives; the server then keeps the key down, auto-repeating
# into whatever window comes next (the next test's program).
gui_release_stuck_keys() {
  local python
  for python in /usr/bin/python3 python3; do
    "$python" - 2>/dev/null <<'PY' && return 0
import ctypes
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
display = x11.XOpenDisplay(None)
if not display:
    raise SystemExit(1)
display = ctypes.c_void_p(display)
keymap = (ctypes.c_ubyte * 32)()
x11.XQueryKeymap(display, keymap)
for code in range(8, 256):
    if keymap[code // 8] >> (code % 8) & 1:
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
x11.XSync(display, 0)
x11.XCloseDisplay(display)
PY
  done
  return 0
}

gui_cleanup() {
  local pid
  for pid in "${GUI_PIDS[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  sleep 0.2
  for pid in "${GUI_PIDS[@]}"; do kill -KILL -- "-$pid" 2>/dev/null || true; done
  [ -n "$GUI_TMP" ] && rm -rf "$GUI_TMP"
  gui_release_stuck_keys
  return 0
}

# Runs a command in the background in its own process group, so that it and everything it
# starts are ended together. Prints nothing; the group id is appended to GUI_PIDS and kept in
# GUI_LAST_PID.
gui_spawn() {
  setsid "$@" &
  GUI_LAST_PID=$!
  GUI_PIDS+=("$GUI_LAST_PID")
}

# Waits until a command succeeds, at most $1 seconds.
gui_wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.1
  done
  return 0
}

# Sets up a private world for one test: a temp HOME and XDG_CONFIG_HOME, a private D-Bus
# session bus and the accessibility (AT-SPI) bus. Needs an X display.
gui_init() {
  [ -n "${DISPLAY:-}" ] || gui_skip "no X display"
  command -v xdotool >/dev/null || gui_skip "xdotool is missing"
  gui_release_stuck_keys
  GUI_TMP=$(mktemp -d "${TMPDIR:-/tmp}/ambiora-gui.XXXXXX")
  trap gui_cleanup EXIT
  trap 'exit 130' INT TERM
  export HOME="$GUI_TMP/home"
  export XDG_CONFIG_HOME="$GUI_TMP/config"
  export XDG_RUNTIME_DIR="$GUI_TMP/runtime"
  export XDG_DATA_HOME="$GUI_TMP/data"
  export XDG_CACHE_HOME="$GUI_TMP/cache"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
  chmod 700 "$XDG_RUNTIME_DIR"
  export AMBIORA_SPEECH_LOG="$GUI_TMP/speech.log"
  : >"$AMBIORA_SPEECH_LOG"
  # No settings daemon and no sound device on test machines.
  export GSETTINGS_BACKEND=memory
  export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
  # The program may connect to speech-dispatcher: keep it from starting a daemon that would
  # outlive the test.
  mkdir -p "$XDG_CONFIG_HOME/speech-dispatcher"
  echo "DisableAutoSpawn" >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
  gui_start_session_bus
}

gui_start_session_bus() {
  command -v dbus-daemon >/dev/null || gui_skip "dbus-daemon is missing"
  local address_file="$GUI_TMP/session-bus"
  gui_spawn dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$address_file"
  gui_wait_for "$GUI_TIMEOUT" test -s "$address_file" || gui_fail "the session bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$address_file")
  export DBUS_SESSION_BUS_ADDRESS
  unset AT_SPI_BUS_ADDRESS
}

# Starts the accessibility bus on the private session bus: asking for its address activates
# the bus launcher, which runs the bus; the bus starts the registry when a client first needs
# it. All of them are children of the session bus and end with it.
gui_start_atspi() {
  [ -e /usr/share/dbus-1/services/org.a11y.Bus.service ] || gui_skip "at-spi2-core is missing"
  gui_wait_for "$GUI_TIMEOUT" gui_atspi_bus_ready || gui_fail "the accessibility bus did not start"
}

gui_atspi_bus_address() {
  dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress 2>/dev/null | tr -d ' '
}

gui_atspi_bus_ready() { [ -n "$(gui_atspi_bus_address)" ]; }

# Starts a program in the background (speech log, temp home and buses as set by gui_init).
gui_start() {
  [ -x "$1" ] || gui_skip "$1 is not built"
  gui_spawn "$@" >"$GUI_TMP/program.out" 2>&1
  GUI_PROGRAM_PID=$GUI_LAST_PID
}

# Whether the program started by gui_start still runs.
gui_program_running() { kill -0 "$GUI_PROGRAM_PID" 2>/dev/null; }

# Waits for the first visible window whose name matches the regular expression; its id goes
# to GUI_WINDOW.
gui_wait_window() {
  GUI_WINDOW=$(timeout "$GUI_TIMEOUT" xdotool search --sync --onlyvisible --name "$1" 2>/dev/null |
    head -n1)
  [ -n "$GUI_WINDOW" ] || gui_fail "no window named '$1'"
}

# Gives the window the input focus (there is no window manager to do it under Xvfb).
gui_focus() {
  timeout "$GUI_TIMEOUT" xdotool windowfocus --sync "$1" || gui_fail "cannot focus window $1"
}

# Sends key presses (xdotool key names) to the window, one after another.
gui_key() {
  local win=$1
  shift
  local status=0
  xdotool key --window "$win" --delay 60 "$@" 2>/dev/null || status=$?
  # A key that ends the program (Enter on Exit) takes the window away between its press and its
  # release; the release then never reaches the X server, which keeps the key down (repeating)
  # for the next program. Releasing again is harmless: the server drops releases of keys that
  # are up.
  xdotool keyup "$@" 2>/dev/null || true
  [ "$status" -eq 0 ] || ! gui_window_exists "$win" || gui_fail "cannot send keys $*"
}

gui_window_exists() { xdotool getwindowname "$1" >/dev/null 2>&1; }

gui_speech_has() { grep -Fxq -- "$1" "$AMBIORA_SPEECH_LOG"; }

# Waits until the speech log holds a line equal to the text.
gui_wait_speech() {
  gui_wait_for "${2:-$GUI_TIMEOUT}" gui_speech_has "$1" || gui_fail "never said: $1"
}

# The last line of the speech log.
gui_last_speech() { tail -n1 "$AMBIORA_SPEECH_LOG"; }

# Writes the settings file the way the program stores it: UTF-8 with a byte-order mark, an
# empty line, then one "key = value" line per argument, CR LF line ends.
gui_write_settings() {
  mkdir -p "$XDG_CONFIG_HOME/ambiora"
  {
    printf '\xEF\xBB\xBF\r\n'
    local line
    for line in "$@"; do printf '%s\r\n' "$line"; done
  } >"$XDG_CONFIG_HOME/ambiora/ambiora.ini"
}
