#!/usr/bin/env bash
# How long the real program (build/bin/ambiora, a real GTK window under Xvfb, OpenAL Soft with
# its null driver) takes to load maps of 20,000 and 100,000 object lines, and whether closing its
# window during a long load ends it cleanly.
#
#   bench/loading/run_loading_bench.sh [BUILD_DIR] [GOAL_MS]
#
# Each map is compiled into a package and started from the command line; the time runs from the
# start of the program until it says the name of the zone the player starts in, which it does
# as soon as the game begins. A map of no object lines is timed the same way, and its time (the
# program's start-up) is taken off the others. Each size is run RUNS times (default 3); the best
# run counts; a load that takes more than LIMIT_S seconds (default 300) is given up. Then a map of
# CLOSE_LINES lines (default 3,000,000) is started and its window closed CLOSE_AFTER seconds
# (default 0.25) after it shows: the program must end with status 0 without having begun the game.
#
# Needs python3, xdotool and Xvfb (when there is no DISPLAY). Runs in a process group of its own,
# and ends the whole group (Xvfb, the programs) when it exits. Exits 1 when the 100,000-line map
# takes GOAL_MS (default 1000) or more, or when the close during the load goes wrong.
set -euo pipefail

# A group of our own, so that everything started here can be ended together.
if [ "$(ps -o pgid= -p $$ | tr -d ' ')" != "$$" ]; then
  exec setsid --wait "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
goal_ms=${2:-1000}
runs=${RUNS:-3}
limit_s=${LIMIT_S:-300}  # the longest a single load may take
bin="$build/bin"
[ -x "$bin/ambiora" ] && [ -x "$bin/ambiora-compile" ] || {
  echo "build ambiora and ambiora-compile first" >&2
  exit 2
}

work=$(mktemp -d "${TMPDIR:-/tmp}/ambiora-loading.XXXXXX")
cleanup() {
  trap - EXIT INT TERM
  rm -rf "$work"
  # Everything this script started, and nothing else: its own process group.
  trap '' TERM
  kill -TERM -- "-$$" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb when there is no display, and no speech daemon, accessibility bus or sound device for the
# program; what it starts is ended with the process group.
pids=()
# shellcheck source=../lib/real_program.sh
. "$here/../lib/real_program.sh"
real_program_setup

# A 2D map of 1000 x 1000 tiles whose start lies in the zone "Loaded", then LINES platform lines.
make_package() {
  local lines=$1 source="$work/content/lines$1"
  mkdir -p "$source"
  python3 - "$lines" "$source/environment.txt" <<'PY'
import sys
lines, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w", newline="") as out:
    out.write("mode\t2d\r\nmaxx\t1000\r\nmaxy\t1000\r\nstartx\t0\r\nstarty\t0\r\n")
    out.write("zone\t0\t1000\t0\t1000\tLoaded\r\n")
    for i in range(lines):
        x, y = i % 1000, (i // 1000) % 1000
        out.write(f"platform\t{x}\t{x}\t{y}\tstone{i % 7}\r\n")
PY
  "$bin/ambiora-compile" "$source" "$work/lines$lines.env" >/dev/null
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
# zone. Runs in this shell (no command substitution), so that a signal ends the wait at once.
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
  stop
}

# Sets best to the best of RUNS loads.
best_ms() {
  best=""
  for _ in $(seq 1 "$runs"); do
    load_ms "$1" || return 1
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
}

close_lines=${CLOSE_LINES:-3000000}
close_after=${CLOSE_AFTER:-0.25}
for lines in 0 20000 100000 "$close_lines"; do make_package "$lines"; done

best_ms "$work/lines0.env"
base=$best
printf '%-14s %12s %12s\n' "object lines" "start to game" "loading"
printf '%-14s %10s ms %10s ms\n' 0 "$base" 0
status=0
for lines in 20000 100000; do
  if ! best_ms "$work/lines$lines.env"; then
    status=1
    continue
  fi
  ms=$best
  printf '%-14s %10s ms %10s ms\n' "$lines" "$ms" "$((ms - base))"
  if [ "$lines" -eq 100000 ] && [ "$((ms - base))" -ge "$goal_ms" ]; then
    echo "100,000 lines: over the goal of $goal_ms ms"
    status=1
  fi
done

# Closing the window during a long load.
start "$work/lines$close_lines.env"
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ambiora ' 2>/dev/null | head -n1)
if [ -z "$window" ]; then
  echo "close during load: no window" >&2
  exit 1
fi
sleep "$close_after"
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
    echo "close during load: the load had ended before the close (raise CLOSE_LINES)"
    status=1
  elif [ "$code" -ne 0 ]; then
    echo "close during load: exit status $code"
    status=1
  else
    echo "close during load: ended with status 0, ${ended} ms after the close request"
  fi
fi
exit "$status"
