#!/usr/bin/env bash
# Builds one demo environment's source folder in the build tree: its definition files and
# every generated sound they use (see demo_sounds.sh). The folder is made afresh each time, so
# nothing stale is packed.
#
# Usage: stage_demo.sh SOURCE_FOLDER SOUND_FOLDER OUT_FOLDER
set -euo pipefail

if [ $# -ne 3 ] || [ -z "$3" ] || [ ! -d "$1" ]; then
  echo "usage: $0 SOURCE_FOLDER SOUND_FOLDER OUT_FOLDER" >&2
  exit 2
fi
src=$1 sounds=$2 dest=$3
here=$(dirname "$0")

names=$("$here/demo_sounds.sh" "$src")
rm -rf "$dest"
mkdir -p "$dest"
cp "$src"/*.txt "$dest"/
missing=0
while IFS= read -r name; do
  if [ -f "$sounds/$name" ]; then
    cp "$sounds/$name" "$dest/$name"
  else
    echo "stage_demo: $src uses $name, which is not generated" >&2
    missing=1
  fi
done <<<"$names"
exit $missing
