#!/usr/bin/env bash
# Peak memory of the real program (build/bin/ambiora, a GTK window under Xvfb, OpenAL Soft with
# its null driver) given each hostile package on its command line, and of the compile of a
# 100 MB single file (ambiora-compile, the same compile as the program's):
#   - claims_2g.env: about a kilobyte whose definition entry claims 2.2 GB;
#   - bombs.env: eight small FLAC files of 134 million samples each (make_flac_bombs.py).
# The program's peak resident size (VmHWM) is read once the load is over: the game answers the
# position key, or nothing new has been said for a few seconds. The compile's peak is the
# maximum resident size from /usr/bin/time -v.
#
#   bench/hostile/run_memory_bench.sh [BUILD_DIR] [GOAL_MB]
#
# Needs python3, xdotool, /usr/bin/time and Xvfb (when there is no DISPLAY). Exits 1 when a
# package takes GOAL_MB (default 300) or more, or the compile twice the file or more.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
goal_mb=${2:-300}
bin="$build/bin"
[ -x "$bin/ambiora" ] && [ -x "$bin/ambiora-compile" ] || {
  echo "build ambiora, ambiora-compile and assets first" >&2
  exit 2
}

work=$(mktemp -d "${TMPDIR:-/tmp}/ambiora-hostile-memory.XXXXXX")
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
echo "DisableAutoSpawn" >"$XDG_CONFIG_HOME/speech-dispatcher/speechd.conf"
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory ALSOFT_DRIVERS=null

cp "$here/../../fuzz/corpus/package_reader_fuzz/claims_2g.env" "$work/claims_2g.env"
python3 "$here/../sound_memory/make_flac_bombs.py" "$work/content/bombs" >/dev/null
"$bin/ambiora-compile" "$work/content/bombs" "$work/bombs.env" >/dev/null

# Loads one package; prints the program's peak resident size in MB.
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
  # Over when the game answers the position key, or when a refused load has said its piece and
  # nothing more comes for a few seconds.
  local tries=0 quiet=0 lines=0 now
  until grep -Eq '^-?[0-9]+, -?[0-9]+' "$log"; do
    tries=$((tries + 1))
    [ "$tries" -le 400 ] || { echo "the load never ended for $package" >&2; return 1; }
    xdotool key --window "$window" c 2>/dev/null || true
    sleep 0.5
    now=$(wc -l <"$log")
    if [ "$now" -gt 0 ] && [ "$now" -eq "$lines" ]; then quiet=$((quiet + 1)); else quiet=0; fi
    lines=$now
    [ "$quiet" -lt 8 ] || break
  done
  sleep 2
  local hwm
  hwm=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
  kill -TERM "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo $((hwm / 1024))
}

# Compiles a folder holding one file of 100 MB (random bytes: nothing packs); prints the peak
# resident size in MB.
compile_peak_mb() {
  mkdir -p "$work/content/big"
  head -c $((100 * 1024 * 1024)) /dev/urandom >"$work/content/big/big.ogg"
  /usr/bin/time -v "$bin/ambiora-compile" "$work/content/big" "$work/big.env" \
    >/dev/null 2>"$work/time.out"
  awk -F: '/Maximum resident set size/ {print int($2 / 1024)}' "$work/time.out"
}

claim_mb=$(peak_mb "$work/claims_2g.env")
bombs_mb=$(peak_mb "$work/bombs.env")
compile_mb=$(compile_peak_mb)
printf '%-44s %10s %12s\n' "input" "size" "peak RSS"
printf '%-44s %8s K %9s MB\n' "claims_2g.env (entry claims 2.2 GB)" \
  "$(($(stat -c %s "$work/claims_2g.env") / 1024))" "$claim_mb"
printf '%-44s %8s K %9s MB\n' "bombs.env (8 FLAC x 134 M samples)" \
  "$(($(stat -c %s "$work/bombs.env") / 1024))" "$bombs_mb"
printf '%-44s %8s K %9s MB\n' "compile of one 100 MB file" "102400" "$compile_mb"
status=0
for mb in "$claim_mb" "$bombs_mb"; do
  [ "$mb" -lt "$goal_mb" ] || { echo "a package is over the goal of $goal_mb MB"; status=1; }
done
[ "$compile_mb" -lt 200 ] || { echo "the compile is over twice the file (200 MB)"; status=1; }
[ "$status" -ne 0 ] || echo "under the goals"
exit "$status"
