#!/usr/bin/env bash
# How long the real program (build/bin/ambiora, a real GTK window under Xvfb, OpenAL Soft with
# its null driver) takes to load big maps, against the floor of the same load measured in the
# same run, and whether closing its window during a long load ends it cleanly.
#
#   bench/loading/run_loading_bench.sh [BUILD_DIR] [GOAL_RATIO]
#
# The maps are 3D maps of LINES object lines (default 100,000, 1,000,000 and 3,000,000) that mix
# every kind of object line, with the manor's sounds (make_mixed_map.py). Each is compiled into a
# package and started from the command line; the time runs from the start of the program until
# it says the name of the zone the player starts in, which it does as soon as loading ends. A map
# of no object lines is timed the same way, and its time (the program's start-up) is taken off
# the others. The floor is ambiora_load_floor on the same package: reading, splitting, parsing
# and storing every line, with no sound and no window. Program and floor take turns, RUNS times
# each (default 3); the best of each counts. Memory per line is the program's peak resident size
# (VmHWM) a second after the game began, less that of the empty map, over the lines.
#
# Then the biggest map is started and its window closed CLOSE_AFTER seconds (default 0.25)
# after it shows: the program must end with status 0 without having begun the game.
#
# Needs python3, xdotool and Xvfb (when there is no DISPLAY). Runs in a process group of its own,
# and ends the whole group (Xvfb, the programs) when it exits. Exits 1 when the biggest map loads
# in more than GOAL_RATIO (default 2) times its floor, or when the close during the load goes
# wrong.
set -euo pipefail

# A group of our own, so that everything started here can be ended together.
if [ "$(ps -o pgid= -p $$ | tr -d ' ')" != "$$" ]; then
  exec setsid --wait "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
goal_ratio=${2:-2}
runs=${RUNS:-3}
limit_s=${LIMIT_S:-300}  # the longest a single load may take
sizes=${LINES:-"100000 1000000 3000000"}
bin="$build/bin"
[ -x "$bin/ambiora" ] && [ -x "$bin/ambiora-compile" ] && [ -x "$bin/ambiora_load_floor" ] &&
  [ -d "$bin/content/manor" ] || {
  echo "build ambiora, ambiora-compile, ambiora_load_floor and the assets first" >&2
  exit 2
}

# shellcheck source=../lib/real_program.sh
. "$here/../lib/real_program.sh"
real_program_process_group loading
# Xvfb when there is no display, and no speech daemon, accessibility bus or sound device for the
# program; what it starts is ended with the process group.
real_program_setup

make_package() {
  python3 "$here/make_mixed_map.py" "$1" "$work/content/mixed$1" "$bin/content/manor"
  "$bin/ambiora-compile" "$work/content/mixed$1" "$work/mixed$1.env" >/dev/null
  rm -rf "$work/content/mixed$1"
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Starts the program on a package, with its speech log; sets pid and log.
start() {
  log="$work/speech-$(basename "$1").log"
  : >"$log"
  (cd "$bin" && AMBIORA_SPEECH_LOG="$log" exec ./ambiora "$1") >"$work/program.out" 2>&1 &
  pid=$!
}

stop() {
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Sets ms to the milliseconds from the start of the program until the game says the starting
# zone, and kb to its peak resident size then. Runs in this shell (no command substitution), so
# that a signal ends the wait at once.
load_ms() {
  local from
  from=$(now_ms)
  start "$1"
  local deadline=$((from + limit_s * 1000))
  until grep -qx "Loaded" "$log"; do
    if ! kill -0 "$pid" 2>/dev/null || [ "$(now_ms)" -ge "$deadline" ]; then
      echo "the game did not begin within $limit_s s for $(basename "$1")" >&2
      stop
      ms=""
      return 1
    fi
    sleep 0.005
  done
  ms=$(($(now_ms) - from))
  # The peak once the game has run a moment, with what its first frames build.
  sleep 1
  kb=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  stop
}

# Sets best and best_kb to the best of RUNS program loads, and floor to the best floor, in turns.
measure() {
  best="" best_kb="" floor=""
  local f
  for _ in $(seq 1 "$runs"); do
    load_ms "$1" || return 1
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
    if [ -z "$best_kb" ] || [ "$kb" -lt "$best_kb" ]; then best_kb=$kb; fi
    f=$("$bin/ambiora_load_floor" "$1" 1 | cut -d' ' -f1)
    if [ -z "$floor" ] || [ "$f" -lt "$floor" ]; then floor=$f; fi
  done
}

make_package 0
measure "$work/mixed0.env"
base=$best base_kb=$best_kb
printf '%-12s %10s %10s %8s %14s\n' "object lines" "loading" "floor" "ratio" "memory / line"
printf '%-12s %7s ms %7s ms %8s %12s B\n' 0 0 "$floor" "" ""
status=0
biggest=""
for lines in $sizes; do
  make_package "$lines"
  biggest=$lines
  if ! measure "$work/mixed$lines.env"; then
    status=1
    continue
  fi
  loading=$((best - base))
  ratio=$(awk -v a="$loading" -v b="$floor" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  per_line=$(((best_kb - base_kb) * 1024 / lines))
  printf '%-12s %7s ms %7s ms %7sx %12s B\n' "$lines" "$loading" "$floor" "$ratio" "$per_line"
  last_ratio=$ratio
  [ "$lines" = "$(echo "$sizes" | awk '{print $NF}')" ] || rm -f "$work/mixed$lines.env"
done
if [ -n "${last_ratio:-}" ] && awk -v r="$last_ratio" -v g="$goal_ratio" 'BEGIN { exit !(r > g) }'; then
  echo "$biggest lines: over $goal_ratio times the floor"
  status=1
fi

# Closing the window during a long load.
start "$work/mixed$biggest.env"
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ambiora ' 2>/dev/null | head -n1)
if [ -z "$window" ]; then
  echo "close during load: no window" >&2
  exit 1
fi
sleep "${CLOSE_AFTER:-0.25}"
closed_at=$(now_ms)
python3 "$here/../../tests/gui/send_delete.py" "$window"
code=0
for _ in $(seq 1 1000); do kill -0 "$pid" 2>/dev/null || break; sleep 0.01; done
if kill -0 "$pid" 2>/dev/null; then
  echo "close during load: still running 10 s after the close request"
  stop
  status=1
else
  wait "$pid" || code=$?
  ended=$(($(now_ms) - closed_at))
  if grep -qx "Loaded" "$log"; then
    echo "close during load: the load had ended before the close (a bigger map is needed)"
    status=1
  elif [ "$code" -ne 0 ]; then
    echo "close during load: exit status $code"
    status=1
  else
    echo "close during load: ended with status 0, ${ended} ms after the close request"
  fi
fi
exit "$status"
