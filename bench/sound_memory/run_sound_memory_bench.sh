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
# shellcheck source=../lib/real_program.sh
. "$here/../lib/real_program.sh"
real_program_workspace sound-memory
real_program_setup

python3 "$here/make_flac_bombs.py" "$work/content/bombs" >/dev/null
"$bin/ambiora-compile" "$work/content/bombs" "$work/bombs.env" >/dev/null
demo=$(ls "$bin"/env/*.env | head -n1)

demo_mb=$(real_program_peak_mb "$demo" 3)
bombs_mb=$(real_program_peak_mb "$work/bombs.env" 3)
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
