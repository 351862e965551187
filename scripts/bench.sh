#!/usr/bin/env bash
# Counts the instructions of representative actions through a small host,
# next to their floor (the same host calls with the same host strings, the
# comparisons' constants and the probes' registry opens, and nothing else),
# under callgrind in a Release tree of its own, and prints the ratios.
# With --before REV, the module and platform layer of that revision are
# counted in the same run and shown beside this tree's. Not part of the tests.
#   scripts/bench.sh [--before REV]
set -euo pipefail
. "$(dirname "$0")/lib/usage.sh" "$@"
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh

before=
if [ "${1:-}" = --before ]; then
  before=${2:?--before needs a revision}
fi

step "configure bench" cmake --preset bench
step "build bench" cmake --build --preset bench
bench=build/bench/bin/KVSuiteExtBench
dumps=build/bench/callgrind
rm -rf "$dumps"
mkdir -p "$dumps"

# Runs the benchmark under callgrind; collection is off except where the
# benchmark turns it on, and each stretch is dumped under its own name.
count() {
  local name=$1
  shift
  step "count $name" env "$@" valgrind --tool=callgrind --collect-atstart=no \
    --callgrind-out-file="$dumps/$name" "$bench" ${module:+--module "$module"}
}

reports=()
if [ -n "$before" ]; then
  # The earlier revision's module and platform layer, built from its own sources.
  old=build/bench-before
  rm -rf "$old"
  mkdir -p "$old/src"
  git archive "$before" | tar -x -C "$old/src"
  step "configure bench at $before" cmake -S "$old/src" -B "$old/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKV_SANITIZE=OFF -DKV_BUILD_TESTS=OFF
  step "build the module at $before" cmake --build "$old/build" --target KVSuiteExt
  module="$PWD/$old/build/bin/KVSuiteExt.so" count before LD_LIBRARY_PATH="$PWD/$old/build/bin"
  reports+=("$dumps"/before.* ";")
fi
module= count after
reports+=("$dumps"/after.*)
"$bench" --report "${reports[@]}"
