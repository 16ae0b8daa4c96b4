#!/usr/bin/env bash
# Lists, one per line, every sound file that the definition files (*.txt) of an environment's
# source folder can play: the sound fields of its lines, the footstep, landing and jump sounds
# of every floor tile, the bump sound of every wall tile, each member of every random ambience
# family, and the default player, sign and camera sounds.
#
# Usage: demo_sounds.sh SOURCE_FOLDER
set -euo pipefail

if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "usage: $0 SOURCE_FOLDER" >&2
  exit 2
fi
shopt -s nullglob
files=("$1"/*.txt)
[ ${#files[@]} -gt 0 ] || { echo "demo_sounds: no definition file in $1" >&2; exit 1; }

# Each file is read on its own: settings (mode, wallsound, extension) start from their defaults
# in every map, as they do after the environment reset.
for f in "${files[@]}"; do
  awk 'BEGIN { RS = "\r\n"; FS = "\t"; mode = 0; wall = "wall"; ext = ".ogg"
         n = split("jump.ogg fall.ogg cameraair.ogg camerahazard.ogg sign.ogg signpress.ogg", d, " ")
         for (i = 1; i <= n; i++) print d[i] }
       function tile(t,   v) {
         if (t == "" || t == "air") return
         if (index(t, wall) > 0) { print t ext; return }
         for (v = 1; v <= 5; v++) print t "step" v ext
         print t "land" ext; print t "hardland" ext; print t "jump" ext
       }
       {
         key = tolower($1)
         if (key == "mode") { m = tolower($2); if (m == "2d") mode = 0; else if (m == "3d") mode = 1 }
         else if (key == "wallsound") wall = $2
         else if (key == "extension") ext = $2
         z = (mode == 1) ? 2 : 0
         if (key == "platform") tile($(5 + z))
         else if (key == "block") tile($(6 + z))
         else if (key == "room") { tile($(6 + z)); tile($(7 + z)) }
         else if (key == "belt") tile($(8 + z))
         else if (key == "ramb") {
           lo = $(9 + z) + 0; hi = $(10 + z) + 0
           if (lo > hi) { t = lo; lo = hi; hi = t }
           for (i = lo; i <= hi; i++) print $(8 + z) i $(11 + z)
         }
         if (key != "extension" && key != "ramb") for (i = 2; i <= NF; i++) if (tolower($i) ~ /\.ogg$/) print $i
       }' "$f"
done | sort -u
