#!/bin/bash
# The version text's build date (ISO form) is the day of the build: a build replaces a stale
# date in the generated header, without CMake configuring again.
set -eu
build=$1
header=$build/generated/build_date.h
mkdir -p "$(dirname "$header")"
printf '#pragma once\n#define AMBIORA_BUILD_DATE "2000-01-01"\n' >"$header"
cmake --build "$build" --target ambiora_build_date >/dev/null
expected="#define AMBIORA_BUILD_DATE \"$(date +%Y-%m-%d)\""
if ! grep -qxF "$expected" "$header"; then
  echo "the build left: $(cat "$header")" >&2
  exit 1
fi
