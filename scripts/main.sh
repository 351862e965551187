#!/usr/bin/env bash
# The main job: set up the machine, build the Windows DLL and kvhost, and play
# the first installation under Wine with kvhost as the SetupHost, printing
# its trace. A failing step is named, with the lines of its log that say why.
set -euo pipefail
. "$(dirname "$0")/lib/usage.sh" "$@"
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh

step "set up the machine" bash scripts/setup-machine.sh

# The build tree's own prefix; Wine creates its contents, but the wine
# server needs the folder to exist before it starts.
export WINEDEBUG=-all WINEPREFIX="$PWD/build/windows-x86/wineprefix"
mkdir -p "$WINEPREFIX"
# One wine server for the run, started apart from our output so that nothing
# left running holds it open; stopped on the way out. The prefix needs
# nothing built: it is made beside the build.
step "start the wine server" wineserver -p
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
step "prepare the Wine prefix" wine wineboot &
prefix=$!

step "configure the Windows build" cmake --preset windows-x86
step "build the DLL and kvhost" cmake --build --preset windows-x86 --target KVSuiteExt kvhost
wait "$prefix"
wine build/windows-x86/bin/kvhost.exe play examples/first-installation.json
