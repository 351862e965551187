#!/usr/bin/env bash
# The main job: set up the machine, build the Windows DLL and kvhost, and play
# the first installation under Wine with kvhost as the SetupHost, printing
# its trace. Nothing else is printed unless something fails.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
log=build/main.log
quietly() {
  if ! "$@" >>"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
}
: >"$log"
quietly bash tools/setup-machine.sh
quietly cmake --preset windows-x86
quietly cmake --build --preset windows-x86 --target kvhost

export WINEDEBUG=-all WINEPREFIX="$PWD/build/windows-x86/wineprefix"
# One wine server for the run, started apart from our output so that nothing
# left running holds it open; stopped on the way out.
quietly wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
quietly wine wineboot
wine build/windows-x86/bin/kvhost.exe play examples/first-installation.json
