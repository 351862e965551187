#!/usr/bin/env bash
# The path check finds a pair that differs only in case, in a tree without git.
set -euo pipefail
check="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/Tools" "$tree/tools"
touch "$tree/Tools/a.cpp" "$tree/tools/b.sh"
if out=$(bash "$check" "$tree" 2>&1); then
  echo "a clash between Tools and tools was not reported" >&2
  exit 1
fi
grep -q 'Tools  and  tools\|tools  and  Tools' <<<"$out"
rm -rf "$tree/tools"
bash "$check" "$tree"
