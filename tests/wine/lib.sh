# Shared helpers for the tests of the real Windows programs under wine and Xvfb, driven by
# xdotool: sourced by tests/wine/test_*.sh, which take the Windows build's bin folder.
#
#   . "$(dirname "$0")/lib.sh"
#   wine_init "$1"                        # own X display, wine prefix, temp folder, cleanup trap
#   wine_start ambiora.exe                # from the bin folder, speech log in the temp folder
#   wine_wait_window '^Ambiora: Main Menu$'; wine_focus "$WINE_WINDOW"; wine_key Down
#   wine_wait_speech "Load an environment"; wine_wait_exit; [ "$WINE_STATUS" -eq 0 ]
#
# Every wait has a time limit, and everything started here ends with the script. One wine
# session keeps the display it started with, so each test has its own display and ends its
# session. Exit code 77 tells ctest that the test was skipped.

WINE_SKIP=77
WINE_TIMEOUT=${WINE_TIMEOUT:-40}  # seconds, for every wait
WINE_PIDS=()
WINE_AT_EXIT=()
WINE_TMP=""
WINE_XVFB_PID=""
WINE_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

wine_log() { echo "[wine] $*" >&2; }

wine_fail() {
  wine_log "FAIL: $*"
  if [ -n "$WINE_TMP" ] && [ -s "$WINE_TMP/speech.log" ]; then
    wine_log "speech log:"
    sed 's/^/[wine]   /' "$WINE_TMP/speech.log" >&2
  fi
  if [ -n "$WINE_TMP" ] && [ -s "$WINE_TMP/program.out" ]; then
    wine_log "program output:"
    grep -v '^ALSA lib' "$WINE_TMP/program.out" | sed 's/^/[wine]   /' >&2
  fi
  exit 1
}

wine_skip() {
  wine_log "SKIP: $*"
  exit "$WINE_SKIP"
}

# Runs the command when the test ends, however it ends, while wine still runs.
wine_at_exit() { WINE_AT_EXIT+=("$*"); }

wine_cleanup() {
  local pid command
  for pid in "${WINE_PIDS[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for command in "${WINE_AT_EXIT[@]}"; do eval "$command" || true; done
  [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null
  for pid in "${WINE_PIDS[@]}"; do kill -KILL -- "-$pid" 2>/dev/null || true; done
  [ -n "$WINE_XVFB_PID" ] && kill "$WINE_XVFB_PID" 2>/dev/null
  [ -n "$WINE_TMP" ] && rm -rf "$WINE_TMP"
  return 0
}

# A Windows path for a path of this machine (wine's Z: drive is its root).
wine_path() { printf 'Z:%s' "${1//\//\\}"; }

# Sets up one test: a temp folder, an X display of its own, the wine prefix of the GUI tests
# (made on first use) with no settings of an earlier test, and the speech log.
wine_init() {
  WINE_BIN=$(cd "$1" && pwd) || wine_skip "no bin folder $1"
  command -v wine >/dev/null || wine_skip "wine is missing"
  command -v xdotool >/dev/null || wine_skip "xdotool is missing"
  command -v Xvfb >/dev/null || wine_skip "Xvfb is missing"
  WINE_TMP=$(mktemp -d "${TMPDIR:-/tmp}/ambiora-wine.XXXXXX")
  trap wine_cleanup EXIT
  trap 'exit 130' INT TERM
  local display_file="$WINE_TMP/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  WINE_XVFB_PID=$!
  wine_wait_for 10 test -s "$display_file" || wine_fail "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$display_file")"
  export WINEPREFIX=${AMBIORA_WINE_GUI_PREFIX:-$(dirname "$WINE_BIN")/wine-gui}
  export WINEDEBUG=-all
  # No sound card: OpenAL Soft's null driver unless a test records through the wave writer.
  export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
  # A session started for another display must not be reused.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  wine_run desktop_probe.exe screen-reader off >/dev/null 2>&1 || wine_fail "wine cannot start"
  WINE_APPDATA="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming"
  rm -rf "$WINE_APPDATA/ambiora"
  : >"$WINE_TMP/speech.log"
  export AMBIORA_SPEECH_LOG
  AMBIORA_SPEECH_LOG=$(wine_path "$WINE_TMP/speech.log")
}

# Runs a Windows program in the foreground, through the build's wine wrapper, which makes the
# prefix on first use: one of the bin folder, a path, or one of wine's own (reg, notepad).
wine_run() {
  local program=$1
  shift
  [ ! -e "$program" ] && [ -e "$WINE_BIN/$program" ] && program="$WINE_BIN/$program"
  "$WINE_ROOT/cmake/wine-run.sh" "$WINEPREFIX" "$program" "$@"
}

# Starts a Windows program of the bin folder in the background, from the current folder, in a
# process group of its own; output in $WINE_TMP/program.out, pid in WINE_PID.
wine_start() {
  setsid "$WINE_ROOT/cmake/wine-run.sh" "$WINEPREFIX" "$@" >"$WINE_TMP/program.out" 2>&1 &
  WINE_PID=$!
  WINE_PIDS+=("$WINE_PID")
}

# Waits until a command succeeds, at most $1 seconds.
wine_wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -ge "$end" ] && return 1
    sleep 0.1
  done
  return 0
}

# Waits for the first visible window whose name matches the regular expression; its id goes to
# WINE_WINDOW.
wine_wait_window() {
  WINE_WINDOW=""
  local end=$((SECONDS + WINE_TIMEOUT))
  while [ -z "$WINE_WINDOW" ]; do
    WINE_WINDOW=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$WINE_WINDOW" ] && break
    [ "$SECONDS" -ge "$end" ] && wine_fail "no window named '$1'"
    sleep 0.2
  done
}

wine_window_shown() { [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }

# Activates the window. With no window manager under Xvfb wine does not take the X focus as
# activation; a click in the window does (in a corner, where no button is).
wine_focus() {
  xdotool mousemove --window "$1" 3 3 click 1 2>/dev/null || wine_fail "cannot click window $1"
  sleep 0.5
}

# Presses keys (xdotool key names) one after another, as the keyboard does.
wine_key() { xdotool key --delay 120 "$@" 2>/dev/null || wine_fail "cannot send keys $*"; }

wine_speech_has() { grep -Fxq -- "$1" "$WINE_TMP/speech.log"; }

# Waits until the speech log holds a line equal to the text.
wine_wait_speech() {
  wine_wait_for "${2:-$WINE_TIMEOUT}" wine_speech_has "$1" || wine_fail "never said: $1"
}

wine_last_speech() { tail -n1 "$WINE_TMP/speech.log" | tr -d '\r'; }

wine_program_running() { kill -0 "$WINE_PID" 2>/dev/null; }

# Waits for the program started last to end; its exit status goes to WINE_STATUS.
wine_wait_exit() {
  wine_wait_for "$WINE_TIMEOUT" bash -c "! kill -0 $WINE_PID 2>/dev/null" ||
    wine_fail "the program did not end"
  WINE_STATUS=0
  wait "$WINE_PID" || WINE_STATUS=$?
}

# In the load menu: moves to the meadow demo by its first letter, loads it and waits for the
# game's window title.
wine_pick_meadow() {
  local tries=0
  until wine_last_speech | grep -q '^meadow: '; do
    tries=$((tries + 1))
    [ "$tries" -le 4 ] || wine_fail "the load menu has no meadow"
    wine_key m
    sleep 0.4
  done
  wine_key Return
  wine_wait_window '^Ambiora: meadow$'
}

# The text field of the window whose title starts with $1, read from outside as a screen reader
# reads it: prints "key=value" lines (text, focused, readonly, accessible_name, ...).
wine_read_field() { wine_run desktop_probe.exe field "$1" 2>/dev/null | tr -d '\r'; }

# One value of wine_read_field's answer.
wine_field_value() { wine_read_field "$1" | sed -n "s/^$2=//p"; }

# Writes the settings file as the program stores it: UTF-8 with a byte-order mark, an empty
# line, then one "key = value" line per argument, CR LF line ends.
wine_write_settings() {
  mkdir -p "$WINE_APPDATA/ambiora"
  {
    printf '\xEF\xBB\xBF\r\n'
    local line
    for line in "$@"; do printf '%s\r\n' "$line"; done
  } >"$WINE_APPDATA/ambiora/ambiora.ini"
}
