#!/usr/bin/env bash
# Times representative actions through a fake host against their floor (the
# same host calls with the same host strings and nothing else) in a Release
# tree of their own, and prints the ratios. Not part of the test run.
#   scripts/bench.sh [Google Benchmark options...]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh
step "configure bench" cmake --preset bench
step "build bench" cmake --build --preset bench
build/bench/bin/KVSuiteExtBench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true "$@"
