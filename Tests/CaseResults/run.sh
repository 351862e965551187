#!/bin/sh
# Runs a test program once, each case's result into a fresh folder. Passes
# when the program ran to its end, whatever its cases found: each case is
# reported by the test that reads its file.
#   run.sh RESULTS COMMAND...
results=$1
shift
rm -rf "$results"
mkdir -p "$results"
KV_CASE_RESULTS=$results "$@"
status=$?
if [ ! -e "$results/.finished" ]; then
  echo "the program stopped before its last case (exit status $status)"
  exit 1
fi
exit 0
