#!/usr/bin/env bash
# Builds every tree and runs the whole test suite: natively under
# AddressSanitizer and UndefinedBehaviorSanitizer, the playground in
# WebAssembly, the Windows DLL under Wine,
# natively once more under valgrind, the hostile hosts under ThreadSanitizer,
# and the fuzzer for a minute beside them
# (KV_FUZZ_SECONDS to change that). Every tree is tried even when one fails;
# each failure is named with the lines that explain it.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh

step "set up the machine" bash scripts/setup-machine.sh
status=0
# The fuzzer's minute runs beside the builds and suites, on a core of its own;
# its report comes at the end.
fuzz_report=$(mktemp)
bash scripts/fuzz.sh "${KV_FUZZ_SECONDS:-60}" >"$fuzz_report" 2>&1 &
fuzz=$!
trap 'kill "$fuzz" 2>/dev/null || true; rm -f "$fuzz_report"' EXIT
# native-tsan builds only the action tests and runs the hostile-host suites; wasm
# (the playground) comes before windows-x86, whose tests hold it against the DLL.
for preset in native wasm windows-x86 native-valgrind native-tsan; do
  echo "== $preset"
  step "configure $preset" cmake --preset "$preset" || { status=1; continue; }
  step "build $preset" cmake --build --preset "$preset" || { status=1; continue; }
  if step "test $preset" ctest --preset "$preset"; then
    grep -E 'tests passed' "$KV_LOG_DIR/test-$preset.log"
  else
    status=1
  fi
done
echo "== fuzz"
wait "$fuzz" || status=1
cat "$fuzz_report"
exit "$status"
