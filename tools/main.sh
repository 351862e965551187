#!/usr/bin/env bash
# The main job: set up the machine, build the Windows DLL, show what it
# exports and imports, and show one click handler at work under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup-machine.sh
cmake --preset windows-x86 >/dev/null
cmake --build --preset windows-x86 >/dev/null
dll=build/windows-x86/bin/KVSuiteExt.dll
echo "== $dll ($(stat -c %s "$dll") bytes)"
i686-w64-mingw32-objdump -p "$dll" | awk '
  /DLL Name:/ {print "imports from " $3}
  /\[Ordinal\/Name Pointer\] Table/ {exports = 1; next}
  exports && /^\t\[/ {print "exports " $NF}
  exports && /^$/ {exports = 0}'
echo "== Clicked_CardReaders with CARDREADERS = 'true' on a computer without the driver"
ctest --test-dir build/windows-x86 -R 'wine\.|CardReaders_TickedNotInstalled' -V 2>&1 |
  grep -E '^\S+: \[ *(RUN|OK|FAILED) *\]|tests passed' | sed 's/^[0-9]*: //'
