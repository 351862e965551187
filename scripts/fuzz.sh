#!/usr/bin/env bash
# Fuzzes the actions for a while, and beside them, on a core of its own,
# kvhost's reading of scenario files and its outputs: builds the fuzz tree,
# starts each from its seed corpus and keeps what it learns in
# build/fuzz/corpus (build/fuzz/kvhost-corpus). An input that breaks a rule
# is kept in build/fuzz/artifacts/ (kvhost-artifacts/) and the script fails.
# The options after the seconds go to both fuzzers.
#   scripts/fuzz.sh [seconds] [libFuzzer options...]     (60 seconds by default)
# for example: scripts/fuzz.sh 3600 -fork=8
set -euo pipefail
. "$(dirname "$0")/lib/usage.sh" "$@"
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh
seconds="${1:-60}"
shift || true
step "configure fuzz" cmake --preset fuzz
step "build fuzz" cmake --build --preset fuzz
step "build kvhost fuzz" cmake --build --preset fuzz --target kvhost_fuzz
mkdir -p build/fuzz/corpus build/fuzz/artifacts build/fuzz/kvhost-corpus build/fuzz/kvhost-artifacts
# kvhost's fuzzer starts from the shipped scenarios and the hostile cases.
kvhost_log=build/fuzz/kvhost-fuzz.log
build/fuzz/bin/kvhost_fuzz -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/kvhost-artifacts/ "$@" build/fuzz/kvhost-corpus Tests/Fuzz/kvhost/corpus \
    examples Tests/kvhost/hostile >"$kvhost_log" 2>&1 &
kvhost_fuzz=$!
# One fuzzer's closing line from its log: its runs, coverage and corpus, or
# what broke a rule.
report() {
  local name="$1" log="$2" corpus="$3" status="$4"
  if [ "$status" -eq 0 ]; then
    local runs coverage
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    # With -fork=N the workers' executions are summed in the progress lines.
    [ -n "$runs" ] || runs=$(grep -oE '^#[0-9]+' "$log" | tail -n 1 | tr -d '#')
    coverage=$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1)
    echo "$name: ${runs:-?} runs in ${seconds} s, no rule broken (${coverage:-cov: ?}, corpus $(ls "$corpus" | wc -l) inputs)"
    return 0
  fi
  grep -E 'KVSuiteExt fuzz:|kvhost fuzz:|ERROR:|SUMMARY:|Test unit written' "$log" || true
  grep -E '^ +#[0-9]+ 0x' "$log" | head -n 20 || true
  echo "$name: failed; the whole log is $log"
  return 1
}
log=build/fuzz/fuzz.log
module_status=0
build/fuzz/bin/KVSuiteExtFuzz -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/ "$@" build/fuzz/corpus Tests/Fuzz/corpus >"$log" 2>&1 || module_status=$?
kvhost_status=0
wait "$kvhost_fuzz" || kvhost_status=$?
status=0
report fuzz "$log" build/fuzz/corpus "$module_status" || status=1
report "kvhost fuzz" "$kvhost_log" build/fuzz/kvhost-corpus "$kvhost_status" || status=1
exit "$status"
