#!/usr/bin/env bash
# Fuzzes the actions for a while, and beside them, on a core of its own,
# kvhost's reading of scenario files and its outputs: builds the fuzz tree,
# starts each from its seed corpus and keeps what it learns in
# build/fuzz/corpus (build/fuzz/kvhost-corpus). An input that breaks a rule
# is kept in build/fuzz/artifacts/ (kvhost-artifacts/) and the script fails.
# The options after the seconds go to both fuzzers. KV_FUZZ_WORKERS (1) runs
# each fuzzer as that many processes side by side, which share its corpus
# (each takes up what the others add) and whose runs count together.
#   scripts/fuzz.sh [seconds] [libFuzzer options...]     (60 seconds by default)
# for example: scripts/fuzz.sh 3600 -fork=8, or KV_FUZZ_WORKERS=3 scripts/fuzz.sh 20
set -euo pipefail
. "$(dirname "$0")/lib/usage.sh" "$@"
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh
seconds="${1:-60}"
shift || true
options=("$@")
workers=${KV_FUZZ_WORKERS:-1}
step "configure fuzz" cmake --preset fuzz
step "build fuzz" cmake --build --preset fuzz
step "build kvhost fuzz" cmake --build --preset fuzz --target kvhost_fuzz
mkdir -p build/fuzz/corpus build/fuzz/artifacts build/fuzz/kvhost-corpus build/fuzz/kvhost-artifacts

worker_logs() {  # worker_logs LOG: each worker's log, LOG itself for one worker
  if [ "$workers" = 1 ]; then echo "$1"; else seq -f "$1.%g" "$workers"; fi
}
# fuzz LOG CORPUS ARTIFACTS PROGRAM [SEEDS...]: the fuzzer's workers, which
# learn into CORPUS; fails when one of them does.
fuzz() {
  local log=$1 corpus=$2 artifacts=$3 program=$4 worker pids=() status=0
  shift 4
  for worker in $(worker_logs "$log"); do
    "$program" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" "${options[@]}" \
      "$corpus" "$@" >"$worker" 2>&1 &
    pids+=($!)
  done
  for worker in "${pids[@]}"; do
    wait "$worker" || status=$?
  done
  return "$status"
}
# One fuzzer's closing line from its workers' logs: their runs, coverage and
# corpus, or what broke a rule.
report() {
  local name="$1" log="$2" corpus="$3" status="$4" runs=0 coverage= worker worker_runs
  local logs
  mapfile -t logs < <(worker_logs "$log")
  if [ "$status" -eq 0 ]; then
    for worker in "${logs[@]}"; do
      worker_runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$worker" | tail -n 1)
      # With -fork=N the workers' executions are summed in the progress lines.
      [ -n "$worker_runs" ] || worker_runs=$(grep -oE '^#[0-9]+' "$worker" | tail -n 1 | tr -d '#')
      runs=$((runs + ${worker_runs:-0}))
      coverage=$(grep -oE 'cov: [0-9]+' "$worker" | tail -n 1)
    done
    echo "$name: $runs runs in ${seconds} s by $workers process$([ "$workers" = 1 ] || echo es), no rule broken" \
      "(${coverage:-cov: ?}, corpus $(ls "$corpus" | wc -l) inputs)"
    return 0
  fi
  grep -hE 'KVSuiteExt fuzz:|kvhost fuzz:|ERROR:|SUMMARY:|Test unit written' "${logs[@]}" || true
  grep -hE '^ +#[0-9]+ 0x' "${logs[@]}" | head -n 20 || true
  echo "$name: failed; the whole log: ${logs[*]}"
  return 1
}

# kvhost's fuzzer starts from the shipped scenarios and the hostile cases.
kvhost_log=build/fuzz/kvhost-fuzz.log
fuzz "$kvhost_log" build/fuzz/kvhost-corpus build/fuzz/kvhost-artifacts build/fuzz/bin/kvhost_fuzz \
  Tests/Fuzz/kvhost/corpus examples Tests/kvhost/hostile &
kvhost_fuzz=$!
log=build/fuzz/fuzz.log
module_status=0
fuzz "$log" build/fuzz/corpus build/fuzz/artifacts build/fuzz/bin/KVSuiteExtFuzz Tests/Fuzz/corpus || module_status=$?
kvhost_status=0
wait "$kvhost_fuzz" || kvhost_status=$?
status=0
report fuzz "$log" build/fuzz/corpus "$module_status" || status=1
report "kvhost fuzz" "$kvhost_log" build/fuzz/kvhost-corpus "$kvhost_status" || status=1
exit "$status"
