#!/usr/bin/env bash
# Builds both targets and runs the whole test suite: natively under
# AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows DLL under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for preset in native windows-x86; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" >/dev/null
  log="build/$preset-tests.log"
  echo "== $preset"
  if ctest --preset "$preset" >"$log" 2>&1; then
    grep -E 'tests passed' "$log"
  else
    status=1
    cat "$log"
  fi
done
exit "$status"
