#!/usr/bin/env bash
# Builds every tree and runs the whole test suite: natively under
# AddressSanitizer and UndefinedBehaviorSanitizer, the playground in
# WebAssembly, the Windows DLL under Wine
# (with the release's checks: a second build gives the same bytes, signed
# copies are the binaries with a signature and nothing else, run and verify), the module's test programs once more
# under valgrind, the hostile hosts under ThreadSanitizer, and the fuzzers
# for a minute each (KV_FUZZ_SECONDS to change that), spread over
# KV_FUZZ_WORKERS processes of each (3).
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

# A tree written TREE:OTHER,... runs its tests once the others are built; an
# OTHER written TREE/TARGET+TARGET... waits only for those targets, which that
# tree then builds before the rest. The Windows tree's tests hold the DLL
# against the native kvhost (and the module beside it) and the playground's
# WebAssembly, and pack the playground page into the release.
trees=(native wasm windows-x86:native/kvhost+KVSuiteExt,wasm native-valgrind native-tsan)
# Trees whose tests end long before the others': their builds yield the
# cores to the trees whose tests end the run (they compile at a lower
# priority). Their tests run at the same priority as the rest: with a warm
# cache there is nothing to yield to.
yielding=(native-valgrind native-tsan)
# The fuzzers' seconds are spread over their workers: a third of the time,
# with three processes of each fuzzer.
export KV_FUZZ_WORKERS=${KV_FUZZ_WORKERS:-3}
checks=(
  "fuzz=bash scripts/fuzz.sh $(( (${KV_FUZZ_SECONDS:-60} + KV_FUZZ_WORKERS - 1) / KV_FUZZ_WORKERS ))"
)

step "set up the machine" bash scripts/setup-machine.sh

outputs=$(mktemp -d)
# Compilers share the machine with the other jobs' compilers and tests; two
# at least, so that a tree's long links (the WebAssembly programs') overlap.
build_jobs=$(( ($(nproc) + 1) / 2 ))
[ "$build_jobs" -ge 2 ] || build_jobs=2
# Every tree is built here: a test that takes a file of another tree fails
# without it instead of being skipped (Tests/needs-other-tree.sh).
export KV_EVERY_TREE=1
# The static analysis runs beside the builds; as many files at once as a
# build has compilers.
export KV_TIDY_JOBS=${KV_TIDY_JOBS:-$build_jobs}

# What each tree builds first for the others: "TARGET..." in $outputs/TREE.first-targets.
for entry in "${trees[@]}"; do
  others=${entry#*:}
  [ "$others" != "$entry" ] || continue
  for other in ${others//,/ }; do
    if [ "${other#*/}" != "$other" ]; then
      printf '%s ' ${other#*/} | tr '+' ' ' >>"$outputs/${other%%/*}.first-targets"
    fi
  done
done

# The fixtures that a tree's tests labelled sources set up: the tree's later
# run finds them set up and leaves those tests out, as a regular expression.
sources_fixtures() {
  ctest --preset "$1" -L sources --no-tests=ignore --show-only=json-v1 | python3 -c '
import json, sys
names = {name for test in json.load(sys.stdin)["tests"] for p in test.get("properties", [])
         if p["name"] == "FIXTURES_SETUP" for name in p["value"]}
print("|".join("^%s$" % name.replace(".", "\\.") for name in sorted(names)))'
}

wait_for() {  # wait_for FILE: until another job writes it; fails unless it says done
  while [ ! -e "$1" ]; do sleep 1; done
  [ "$(cat "$1")" = done ]
}

tree() {  # tree PRESET [OTHER,...]: configure, build and test one tree
  local preset=$1 other=${2:-} built=failed first=failed status=0 early= fixtures name priority=()
  local first_targets=$outputs/$preset.first-targets
  for name in "${yielding[@]}"; do
    [ "$name" != "$preset" ] || priority=(nice -n 10)
  done
  if ! step "configure $preset" cmake --preset "$preset"; then
    echo failed | tee "$outputs/$preset.built" "$outputs/$preset.first" >/dev/null
    return 1
  fi
  # The tests that need nothing built start beside the build (the second
  # reproducible tree, the static analysis); the tree's run leaves them out.
  step "test $preset from its sources" ctest --preset "$preset" -L sources --no-tests=ignore &
  early=$!
  fixtures=$(sources_fixtures "$preset") || status=1
  if [ -e "$first_targets" ]; then
    # shellcheck disable=SC2046
    step "build $preset for the other trees" cmake --build --preset "$preset" -j "$build_jobs" \
      --target $(cat "$first_targets") && first=done
    echo "$first" >"$outputs/$preset.first"
  fi
  if [ "$status" = 0 ] && step "build $preset" "${priority[@]}" cmake --build --preset "$preset" -j "$build_jobs"; then
    built=done
  fi
  echo "$built" >"$outputs/$preset.built"
  [ -e "$outputs/$preset.first" ] || echo "$built" >"$outputs/$preset.first"
  if [ "$built" = done ]; then
    local waited
    for waited in ${other//,/ }; do
      if [ "${waited#*/}" != "$waited" ]; then
        wait_for "$outputs/${waited%%/*}.first" || status=1
      else
        wait_for "$outputs/$waited.built" || status=1
      fi
    done
    if [ "$status" = 0 ] && [ -n "$other" ]; then
      # What the tests take from the other trees is looked for when the tree is configured.
      step "configure $preset once $other is built" cmake --preset "$preset" || status=1
    fi
    if [ "$status" = 0 ]; then
      step "test $preset" ctest --preset "$preset" -LE sources ${fixtures:+-FS "$fixtures"} || status=1
    fi
  else
    status=1
  fi
  wait "$early" || status=1
  grep -hE 'tests passed' "$KV_LOG_DIR/test-$preset-from-its-sources.log" "$KV_LOG_DIR/test-$preset.log" \
    2>/dev/null || true
  return "$status"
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
