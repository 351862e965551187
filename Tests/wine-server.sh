#!/bin/sh
# Keeps one wine server up for a whole test run, in the build tree's prefix.
#   wine-server.sh start WINEPREFIX
#   wine-server.sh versions WINEPREFIX VERSION...
#   wine-server.sh stop WINEPREFIX
# Each VERSION (winxp, win2k, ...) is given to the copy of the tests named
# KVSuiteExtTests-VERSION.exe.
# Nothing that stays running may hold the test runner's output open.
set -e
mkdir -p "$2"
# A 64-bit prefix: the tests look at both registry views.
export WINEPREFIX="$2" WINEDEBUG=-all WINEARCH=win64
case "$1" in
  start)
    # A server left in this prefix, by a build step's Wine run or by a run
    # that was stopped before its end, is ended first (waiting for it would
    # never end if it was persistent); until it has gone, no persistent one
    # can start.
    wineserver -k >/dev/null 2>&1 </dev/null || true
    wineserver -w >/dev/null 2>&1 </dev/null || true
    wineserver -p >/dev/null 2>&1 </dev/null
    wine wineboot >/dev/null 2>&1 </dev/null
    ;;
  versions)
    shift 2
    for version in "$@"; do
      wine reg add "HKCU\\Software\\Wine\\AppDefaults\\KVSuiteExtTests-$version.exe" \
        /v Version /d "$version" /f >/dev/null 2>&1 </dev/null
    done
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
esac
