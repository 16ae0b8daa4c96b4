#!/usr/bin/env bash
# Peak memory of the real program (build/bin/ambiora, a real GTK window under Xvfb, OpenAL Soft
# with its null driver) while it loads and plays a package, for the 2D demo and for a package of
# eight small FLAC files of 134 million samples each (make_flac_bombs.py). The program is started
# with the package on its command line; once the game answers the position key, it plays for a
# few seconds and its peak resident size (VmHWM) is read.
#
#   bench/sound_memory/run_sound_memory_bench.sh [BUILD_DIR] [GOAL_MB]
#
# Needs python3, xdotool and Xvfb (when there is no DISPLAY). Exits 1 when the FLAC package
# takes GOAL_MB (default 300) or more.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
goal_mb=${2:-300}
bin="$build/bin"
[ -x "$bin/ambiora" ] && [ -x "$bin/ambiora-compile" ] || {
  echo "build ambiora, ambiora-compile and assets first" >&2
  exit 2
}

work=$(mktemp -d "${TMPDIR:-/tmp}/ambiora-sound-memory.XXXXXX")
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
  done
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  export DISPLAY=$display
  for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/speech-dispatcher" "$XDG_CACHE_HOME"
# No speech daemon is started for the program, no accessibility bus, no sound device.
echo "DisableAutoSpawn" >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory ALSOFT_DRIVERS=null

python3 "$here/make_flac_bombs.py" "$work/content/bombs" >/dev/null
"$bin/ambiora-compile" "$work/content/bombs" "$work/bombs.env" >/dev/null
demo=$(ls "$bin"/env/*.env | head -n1)

# Plays one package; prints its peak resident size in MB.
peak_mb() {
  local package=$1 log="$work/speech-$(basename "$1").log"
  : >"$log"
  (cd "$bin" && AMBIORA_SPEECH_LOG="$log" exec ./ambiora "$package") >"$work/program.out" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --name Ambiora 2>/dev/null | head -n1)
  [ -n "$window" ] || { echo "no window for $package" >&2; return 1; }
  xdotool windowfocus --sync "$window"
  # The game runs once it answers the position report key (a program that decodes every sound
  # whole may take a minute or more to get there).
  local tries=0
  until grep -Eq '^-?[0-9]+, -?[0-9]+' "$log"; do
    tries=$((tries + 1))
    [ "$tries" -le 400 ] || { echo "the game never started for $package" >&2; return 1; }
    xdotool key --window "$window" c 2>/dev/null || true
    sleep 0.5
  done
  sleep 3  # playing
  local hwm
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo $((hwm / 1024))
}

demo_mb=$(peak_mb "$demo")
bombs_mb=$(peak_mb "$work/bombs.env")
printf '%-44s %10s %12s\n' "package" "size" "peak RSS"
printf '%-44s %8s K %9s MB\n' "$(basename "$demo") (demo)" "$(($(stat -c %s "$demo") / 1024))" "$demo_mb"
printf '%-44s %8s K %9s MB\n' "bombs.env (8 FLAC x 134 M samples)" \
  "$(($(stat -c %s "$work/bombs.env") / 1024))" "$bombs_mb"
grep -h "not played" "$work/program.out" | head -n3 || true
if [ "$bombs_mb" -ge "$goal_mb" ]; then
  echo "over the goal of $goal_mb MB"
  exit 1
fi
echo "under the goal of $goal_mb MB"
