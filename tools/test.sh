#!/usr/bin/env bash
# Builds every tree and runs the whole test suite: natively under
# AddressSanitizer and UndefinedBehaviorSanitizer, the Windows DLL under Wine,
# natively once more under valgrind, and then the fuzzer for a minute
# (KV_FUZZ_SECONDS to change that).
set -euo pipefail
cd "$(dirname "$0")/.."
status=0
for preset in native windows-x86 native-valgrind; do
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
echo "== fuzz"
bash tools/fuzz.sh "${KV_FUZZ_SECONDS:-60}" || status=1
exit "$status"
