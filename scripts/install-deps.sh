#!/usr/bin/env bash
# Installs every Debian package needed to build, run and test Ambiora.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential binutils cmake pkg-config git clang libclang-rt-14-dev \
  libgtk-3-dev libspeechd-dev libopenal-dev libopenal1 \
  libvorbis-dev libogg-dev libflac-dev libcurl4-openssl-dev libssl-dev \
  libgtest-dev libgmock-dev googletest libbenchmark-dev \
  sox libsox-fmt-base xvfb xauth xdotool x11-utils dbus dbus-x11 \
  at-spi2-core python3 python3-gi python3-pyatspi gir1.2-atspi-2.0 \
  speech-dispatcher \
  libcpp-httplib-dev libsqlite3-dev openssl curl sqlite3 wrk >/dev/null
# A voice for speech-dispatcher, so speech works out of the box, and the screen reader (Orca)
# that the GUI tests listen through.
$SUDO apt-get install -y -qq --no-install-recommends speech-dispatcher-espeak-ng orca >/dev/null
# ambiora-service on PostgreSQL (libpq), and for its tests a throw-away server and nginx in front
$SUDO apt-get install -y -qq --no-install-recommends libpq-dev postgresql-15 nginx-light >/dev/null
# Braille through BRLTTY (BrlAPI) and the HRTF data sets of OpenAL Soft.
$SUDO apt-get install -y -qq --no-install-recommends brltty libbrlapi-dev libopenal-data >/dev/null
