# Shared by the benchmark scripts that run the real program (build/bin/ambiora): a GTK window
# under Xvfb when there is no DISPLAY, no speech daemon, no accessibility bus, OpenAL Soft with
# its null driver. Source it after setting bin (the build's bin folder).

# Kills and waits for what was started (pids), then removes the scratch folder (work).
real_program_cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}

# Checks that the program and the compiler are built, makes the scratch folder work (named after
# NAME) and the list pids, and cleans up at exit.
real_program_workspace() {
  [ -x "$bin/ambiora" ] && [ -x "$bin/ambiora-compile" ] || {
    echo "build ambiora, ambiora-compile and assets first" >&2
    exit 2
  }
  work=$(mktemp -d "${TMPDIR:-/tmp}/ambiora-$1.XXXXXX")
  pids=()
  trap real_program_cleanup EXIT
}

# Makes the scratch folder work (named after NAME) and the list pids; at exit removes the folder
# and ends everything this script started, and nothing else: its own process group.
real_program_process_group() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/ambiora-$1.XXXXXX")
  pids=()
  trap real_program_end_group EXIT
  trap 'exit 130' INT TERM
}
real_program_end_group() {
  trap - EXIT INT TERM
  rm -rf "$work"
  trap '' TERM
  kill -TERM -- "-$$" 2>/dev/null || true
}

# Starts Xvfb when needed and sets the environment for the program.
real_program_setup() {
  if [ -z "${DISPLAY:-}" ]; then
    # Xvfb picks a free display itself and names it once it is ready (two benchmarks started
    # together never share one).
    local display_file="$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 1 100); do
      [ -s "$display_file" ] && break
      sleep 0.1
    done
    [ -s "$display_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
    export DISPLAY=":$(tr -d '[:space:]' <"$display_file")"
  fi
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
  mkdir -p "$HOME" "$XDG_CONFIG_HOME/speech-dispatcher" "$XDG_CACHE_HOME"
  echo "DisableAutoSpawn" >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
  export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory ALSOFT_DRIVERS=null
}

# Starts the program with PACKAGE on its command line and prints its peak resident size in MB
# (VmHWM) once the game answers the position key and has played for PLAY seconds. With QUIET=1 a
# load that ends without a game (a refused package) counts too: the program has said something
# and then nothing more for four seconds.
real_program_peak_mb() {
  local package=$1 play=$2 quiet_ends=${3:-0} log="$work/speech-$(basename "$1").log"
  : >"$log"
  (cd "$bin" && AMBIORA_SPEECH_LOG="$log" exec ./ambiora "$package") >"$work/program.out" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name Ambiora 2>/dev/null | head -n1)
  [ -n "$window" ] || { echo "no window for $package" >&2; return 1; }
  xdotool windowfocus --sync "$window"
  # A program that decodes every sound whole may take a minute or more to get there.
  local tries=0 quiet=0 lines=0 now
  until grep -Eq '^-?[0-9]+, -?[0-9]+' "$log"; do
    tries=$((tries + 1))
    [ "$tries" -le 400 ] || { echo "the load never ended for $package" >&2; return 1; }
    xdotool key --window "$window" c 2>/dev/null || true
    sleep 0.5
    if [ "$quiet_ends" = 1 ]; then
      now=$(wc -l <"$log")
      if [ "$now" -gt 0 ] && [ "$now" -eq "$lines" ]; then quiet=$((quiet + 1)); else quiet=0; fi
      lines=$now
      [ "$quiet" -lt 8 ] || break
    fi
  done
  sleep "$play"
  local hwm
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo $((hwm / 1024))
}
