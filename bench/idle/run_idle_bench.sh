#!/usr/bin/env bash
# What the real program (build/bin/ambiora, a GTK window under Xvfb, OpenAL Soft with its null
# driver) costs at rest, against the same window and sound output doing nothing
# (ambiora_idle_window), and how fast a key is answered on a big map.
#
#   bench/idle/run_idle_bench.sh [BUILD_DIR]
#
# CPU is the time the kernel counted for the process (all its threads) or for its main thread,
# over SECONDS seconds (default 20) once it has settled, as a share of one core:
#   - the idle reference window, the main menu, and the demo (manor) standing still;
#   - the game loop's thread standing still on a map of BIG_LINES object lines (default
#     1,000,000) and on a small map that still plays 1,201 loops (SMALL_LINES, default 30,000);
# then the time from a key (H, the health report) to its speech in the speech log, PRESSES times
# (default 20) on an empty map and on a map of KEY_LINES lines (default 3,000,000): median and
# slowest. The maps mix every kind of object line (../loading/make_mixed_map.py).
#
# Exits 1 when a goal is missed: the main menu more than 0.3 % of a core above the reference, the
# demo more than 1 %, the big map's loop thread 5 % above the small map's, a median key more than
# 5 ms slower than on the empty map, or any key over 50 ms.
set -euo pipefail

if [ "$(ps -o pgid= -p $$ | tr -d ' ')" != "$$" ]; then
  exec setsid --wait "$0" "$@"
fi

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
bin="$build/bin"
seconds=${SECONDS_MEASURED:-20}
big_lines=${BIG_LINES:-1000000}
small_lines=${SMALL_LINES:-30000}
key_lines=${KEY_LINES:-3000000}
presses=${PRESSES:-20}
[ -x "$bin/ambiora" ] && [ -x "$bin/ambiora_idle_window" ] && [ -d "$bin/env" ] || {
  echo "build ambiora, ambiora_idle_window and the assets first" >&2
  exit 2
}

# shellcheck source=../lib/real_program.sh
. "$here/../lib/real_program.sh"
real_program_process_group idle
# Xvfb when there is no display, and no speech daemon, accessibility bus or sound device for the
# program; what it starts is ended with the process group.
real_program_setup

now_ns() { date +%s%N; }

# CPU nanoseconds of every thread of a process, or of its main thread alone.
process_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { print s + 0 }'; }
thread_ns() { awk '{ print $1 }' "/proc/$1/task/$1/schedstat"; }

# The share of one core (percent) that counter ($1: process_ns or thread_ns) gives pid $2 over
# the measuring time, after a settling pause.
cpu_percent() {
  sleep 2
  local a b from to
  a=$($1 "$2")
  from=$(now_ns)
  sleep "$seconds"
  b=$($1 "$2")
  to=$(now_ns)
  awk -v a="$a" -v b="$b" -v f="$from" -v t="$to" 'BEGIN { printf "%.3f", (b - a) * 100 / (t - f) }'
}

# Starts the program (its arguments after the first, which names the speech log), from bin.
start_program() {
  log=$1
  shift
  : >"$log"
  (cd "$bin" && AMBIORA_SPEECH_LOG="$log" exec ./ambiora "$@") >"$work/program.out" 2>&1 &
  pid=$!
  pids+=("$pid")
}

# Waits until the speech log holds the line.
wait_for_line() {
  local tries=0
  until grep -qx "$2" "$1"; do
    tries=$((tries + 1))
    [ "$tries" -le 6000 ] || { echo "never said: $2" >&2; return 1; }
    kill -0 "$pid" 2>/dev/null || { echo "the program ended before saying: $2" >&2; return 1; }
    sleep 0.05
  done
}

stop_program() {
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

map() {
  python3 "$here/../loading/make_mixed_map.py" "$1" "$work/content/mixed$1" "$bin/content/manor"
  "$bin/ambiora-compile" "$work/content/mixed$1" "$work/mixed$1.env" >/dev/null
  rm -rf "$work/content/mixed$1"
}

# 1. The reference: the same window and sound output, idle.
(cd "$bin" && exec ./ambiora_idle_window) >"$work/idle.out" 2>&1 &
pid=$!
pids+=("$pid")
timeout 30 xdotool search --sync --onlyvisible --name '^Idle reference' >/dev/null
reference=$(cpu_percent process_ns "$pid")
stop_program

# 2. The main menu.
start_program "$work/menu.log"
wait_for_line "$work/menu.log" "Main Menu"
menu=$(cpu_percent process_ns "$pid")
stop_program

# 3. The demo, standing still where it starts.
start_program "$work/demo.log" env/manor.env
until [ -s "$work/demo.log" ]; do sleep 0.05; done
demo=$(cpu_percent process_ns "$pid")
stop_program

# 4. The game loop's thread on a big map and on a small one with as many loops.
map "$small_lines"
map "$big_lines"
start_program "$work/small.log" "$work/mixed$small_lines.env"
wait_for_line "$work/small.log" "Loaded"
small=$(cpu_percent thread_ns "$pid")
stop_program
start_program "$work/big.log" "$work/mixed$big_lines.env"
wait_for_line "$work/big.log" "Loaded"
big=$(cpu_percent thread_ns "$pid")
stop_program

# 5. From a key to its speech: on an empty map and on a very big one.
# Sets median and slowest (ms) of PRESSES presses of H on the map.
key_times() {
  local log="$work/keys.log" window times=() before t0 t1
  start_program "$log" "$1"
  wait_for_line "$log" "Loaded"
  window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Ambiora' | head -n1)
  xdotool windowfocus --sync "$window"
  sleep 1
  for _ in $(seq 1 "$presses"); do
    before=$(wc -l <"$log")
    t0=$(now_ns)
    xdotool key --window "$window" h
    until [ "$(wc -l <"$log")" -gt "$before" ]; do sleep 0.0005; done
    t1=$(now_ns)
    times+=($(((t1 - t0) / 1000)))
    sleep 0.3
  done
  stop_program
  median=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] / 1000 }')
  slowest=$(printf '%s\n' "${times[@]}" | sort -n | tail -n1 | awk '{ printf "%.1f", $1 / 1000 }')
}
map 0
[ "$key_lines" = "$big_lines" ] || map "$key_lines"
key_times "$work/mixed0.env"
empty_median=$median empty_slowest=$slowest
key_times "$work/mixed$key_lines.env"
big_median=$median big_slowest=$slowest

printf '%-52s %9s %% of a core\n' "idle reference window (same sound output)" "$reference"
printf '%-52s %9s %% (%s above the reference)\n' "main menu" "$menu" \
  "$(awk -v a="$menu" -v b="$reference" 'BEGIN { printf "%+.3f", a - b }')"
printf '%-52s %9s %% (%s above the reference)\n' "the demo standing still" "$demo" \
  "$(awk -v a="$demo" -v b="$reference" 'BEGIN { printf "%+.3f", a - b }')"
printf '%-52s %9s %%\n' "game loop thread, $small_lines lines, standing still" "$small"
printf '%-52s %9s %% (%s above the small map)\n' "game loop thread, $big_lines lines, standing still" \
  "$big" "$(awk -v a="$big" -v b="$small" 'BEGIN { printf "%+.3f", a - b }')"
printf '%-52s %6s ms median, %s ms slowest\n' "key to speech, empty map" "$empty_median" "$empty_slowest"
printf '%-52s %6s ms median, %s ms slowest\n' "key to speech, $key_lines lines" "$big_median" "$big_slowest"

status=0
check() { awk "BEGIN { exit !($1) }" || { echo "missed: $2"; status=1; }; }
check "$menu - $reference <= 0.3" "main menu within 0.3 % of a core of the reference"
check "$demo - $reference <= 1" "the demo within 1 % of a core of the reference"
check "$big - $small < 5" "the big map's loop thread under 5 % above the small map's"
check "$big_median - $empty_median <= 5" "key to speech within 5 ms of the empty map's"
check "$big_slowest <= 50" "no key over 50 ms"
exit "$status"
