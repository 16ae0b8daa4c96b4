#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM.exe [ARGS...]: runs a Windows program under wine for the build and
# the tests, quiet, in the wine prefix PREFIX (WINEPREFIX, when set, wins). The prefix is made
# on first use, under a lock so that parallel build steps make it once, with the crash dialog
# off so that a crashing test ends instead of waiting for a click.
set -euo pipefail
export WINEPREFIX=${WINEPREFIX:-$1}
shift
export WINEDEBUG=${WINEDEBUG:--all}
# No .NET or HTML engine to install, and no sound card: the tests render sound offline.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winealsa.drv,winepulse.drv=d}
if [ ! -f "$WINEPREFIX/.ambiora-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.ambiora-ready" ]; then
      wineboot -i >/dev/null 2>&1
      /usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog \
        /t REG_DWORD /d 0 /f >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.ambiora-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
exec /usr/lib/wine/wine64 "$@"
