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
# shellcheck source=../lib/real_program.sh
. "$here/../lib/real_program.sh"
real_program_workspace hostile-memory
real_program_setup

cp "$here/../../fuzz/corpus/package_reader_fuzz/claims_2g.env" "$work/claims_2g.env"
python3 "$here/../sound_memory/make_flac_bombs.py" "$work/content/bombs" >/dev/null
"$bin/ambiora-compile" "$work/content/bombs" "$work/bombs.env" >/dev/null

# Compiles a folder holding one file of 100 MB (random bytes: nothing packs); prints the peak
# resident size in MB.
compile_peak_mb() {
  mkdir -p "$work/content/big"
  head -c $((100 * 1024 * 1024)) /dev/urandom >"$work/content/big/big.ogg"
  /usr/bin/time -v "$bin/ambiora-compile" "$work/content/big" "$work/big.env" \
    >/dev/null 2>"$work/time.out"
  awk -F: '/Maximum resident set size/ {print int($2 / 1024)}' "$work/time.out"
}

claim_mb=$(real_program_peak_mb "$work/claims_2g.env" 2 1)
bombs_mb=$(real_program_peak_mb "$work/bombs.env" 3 1)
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
