#!/bin/sh
# Keeps one wine server up for a whole test run, in the build tree's prefix.
#   wine-server.sh start|stop WINEPREFIX
# Nothing that stays running may hold the test runner's output open.
set -e
export WINEPREFIX="$2" WINEDEBUG=-all
case "$1" in
  start)
    wineserver -p >/dev/null 2>&1 </dev/null
    wine wineboot >/dev/null 2>&1 </dev/null
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
esac
