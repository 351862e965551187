#!/usr/bin/env bash
# The format check names a source laid out otherwise than .clang-format says,
# in a tree without git, and passes it once clang-format has laid it out.
set -euo pipefail
check="$1"
config="$2"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
cp "$config" "$tree/.clang-format"
mkdir -p "$tree/Source"
printf 'int Twice(int x){return 2*x;}\n' >"$tree/Source/a.cpp"
if out=$(bash "$check" "$tree" 2>&1); then
  echo "a source out of format was not reported" >&2
  exit 1
fi
grep -q 'Source/a.cpp:1:' <<<"$out"
clang-format-14 -i "$tree/Source/a.cpp"
bash "$check" "$tree"
