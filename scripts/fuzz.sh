#!/usr/bin/env bash
# Fuzzes the actions for a while: builds the fuzz tree, starts from the seed
# corpus and keeps what it learns in build/fuzz/corpus. An input that breaks
# a rule is kept in build/fuzz/artifacts/ and the script fails.
#   scripts/fuzz.sh [seconds] [libFuzzer options...]     (60 seconds by default)
# for example: scripts/fuzz.sh 3600 -fork=8
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh
seconds="${1:-60}"
shift || true
step "configure fuzz" cmake --preset fuzz
step "build fuzz" cmake --build --preset fuzz
mkdir -p build/fuzz/corpus build/fuzz/artifacts
log=build/fuzz/fuzz.log
if build/fuzz/bin/KVSuiteExtFuzz -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/ "$@" build/fuzz/corpus Tests/Fuzz/corpus >"$log" 2>&1; then
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  # With -fork=N the workers' executions are summed in the progress lines.
  [ -n "$runs" ] || runs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
  coverage=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1)
  echo "fuzz: ${runs:-?} runs in ${seconds} s, no rule broken (${coverage:-cov: ?}, corpus $(ls build/fuzz/corpus | wc -l) inputs)"
else
  grep -E 'KVSuiteExt fuzz:|ERROR:|SUMMARY:|Test unit written' "$log" || true
  grep -E '^ +#[0-9]+ 0x' "$log" | head -n 20 || true
  echo "fuzz: failed; the whole log is $log"
  exit 1
fi
