#!/usr/bin/env bash
# Builds every tree and runs the whole test suite: natively under
# AddressSanitizer and UndefinedBehaviorSanitizer, the Windows DLL under Wine,
# natively once more under valgrind, the hostile hosts under ThreadSanitizer,
# and then the fuzzer for a minute
# (KV_FUZZ_SECONDS to change that). Every tree is tried even when one fails;
# each failure is named with the lines that explain it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh

step "set up the machine" bash scripts/setup-machine.sh
status=0
for preset in native windows-x86 native-valgrind; do
  echo "== $preset"
  step "configure $preset" cmake --preset "$preset" || { status=1; continue; }
  step "build $preset" cmake --build --preset "$preset" || { status=1; continue; }
  if step "test $preset" ctest --preset "$preset"; then
    grep -E 'tests passed' "$KV_LOG_DIR/test-$preset.log"
  else
    status=1
  fi
done
# The hostile-host suites once more under ThreadSanitizer, in a tree that
# builds only the action tests.
echo "== native-tsan"
if step "configure native-tsan" cmake --preset native-tsan && step "build native-tsan" cmake --build --preset native-tsan &&
    step "test native-tsan" ctest --preset native-tsan; then
  grep -E 'tests passed' "$KV_LOG_DIR/test-native-tsan.log"
else
  status=1
fi
echo "== fuzz"
bash scripts/fuzz.sh "${KV_FUZZ_SECONDS:-60}" || status=1
exit "$status"
