#!/bin/sh
# Runs check-hardening.py and compares the names of the rules it reports
# broken with the expected ones: expect-broken.sh "RULE..." PYTHON SCRIPT ARGS...
# An empty list expects every rule kept.
set -u
expected=$(printf '%s\n' $1 | sort -u)
shift
output=$("$@" 2>&1)
status=$?
printf '%s\n' "$output"
broken=$(printf '%s\n' "$output" | sed -n 's/^[^ ]*: \([a-z0-9-]*\): .*/\1/p' | sort -u)
if [ "$broken" != "$expected" ]; then
  echo "expect-broken: rules broken: [$(echo $broken)], expected: [$(echo $expected)]"
  exit 1
fi
if [ -z "$expected" ] && [ "$status" -ne 0 ]; then
  echo "expect-broken: exit status $status with every rule kept"
  exit 1
fi
if [ -n "$expected" ] && [ "$status" -ne 1 ]; then
  echo "expect-broken: exit status $status, expected 1 for broken rules"
  exit 1
fi
