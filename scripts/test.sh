#!/usr/bin/env bash
# Builds every tree and runs the whole test suite: natively under
# AddressSanitizer and UndefinedBehaviorSanitizer, the playground in
# WebAssembly, the Windows DLL under Wine
# (with the release's checks: a second build gives the same bytes, signed
# copies pass the suite and verify), the module's test programs once more
# under valgrind, the hostile hosts under ThreadSanitizer, and the fuzzer for
# a minute (KV_FUZZ_SECONDS to change that).
#
# Every tree and every check is a job of its own, and all of them run side by
# side: a tree's tests run beside the other trees' builds, so the run takes as
# long as its longest job. A new tree goes into `trees`, a new check into
# `checks`. Every job is tried even when one fails; the reports come at the
# end in this order, each failure named with the lines that explain it.
set -euo pipefail
. "$(dirname "$0")/lib/usage.sh" "$@"
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh

# A tree written TREE:OTHER,... runs its tests once the others are built: the
# Windows tree's tests hold the DLL against the native kvhost and the
# playground's WebAssembly, and pack the playground page into the release.
trees=(native wasm windows-x86:native,wasm native-valgrind native-tsan)
checks=(
  "fuzz=bash scripts/fuzz.sh ${KV_FUZZ_SECONDS:-60}"
)

step "set up the machine" bash scripts/setup-machine.sh

outputs=$(mktemp -d)
# Compilers share the machine with the other jobs' compilers and tests; two
# at least, so that a tree's long links (the WebAssembly programs') overlap.
build_jobs=$(( ($(nproc) + 1) / 2 ))
[ "$build_jobs" -ge 2 ] || build_jobs=2
tree() {  # tree PRESET [OTHER,...]: configure, build and test one tree
  local preset=$1 other=${2:-} built=failed
  if step "configure $preset" cmake --preset "$preset" &&
     step "build $preset" cmake --build --preset "$preset" -j "$build_jobs"; then
    built=done
  fi
  echo "$built" >"$outputs/$preset.built"
  [ "$built" = done ] || return 1
  local waited
  for waited in ${other//,/ }; do
    while [ ! -e "$outputs/$waited.built" ]; do sleep 1; done
  done
  if [ -n "$other" ]; then
    # What the tests take from the other trees is looked for when the tree is configured.
    step "configure $preset once $other is built" cmake --preset "$preset" || return
  fi
  step "test $preset" ctest --preset "$preset" || return
  grep -E 'tests passed' "$KV_LOG_DIR/test-$preset.log"
}

jobs_run=()
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$outputs"' EXIT
start() {  # start NAME COMMAND...: runs it in the background, its report kept for the end
  local name=$1
  shift
  "$@" >"$outputs/$name" 2>&1 &
  pids+=($!)
  jobs_run+=("$name")
}
for entry in "${trees[@]}"; do
  # shellcheck disable=SC2086
  start "${entry%%:*}" tree ${entry/:/ }
done
for check in "${checks[@]}"; do
  # shellcheck disable=SC2086
  start "${check%%=*}" ${check#*=}
done

status=0
for i in "${!pids[@]}"; do
  rc=0
  wait "${pids[$i]}" || rc=$?
  echo "== ${jobs_run[$i]}"
  cat "$outputs/${jobs_run[$i]}"
  [ "$rc" = 0 ] || status=1
done
exit "$status"
