#!/usr/bin/env bash
# Fails when a tracked C or C++ source is not as clang-format-14 lays it out
# with the checkout's .clang-format; each difference is named with its file
# and line. `clang-format-14 -i FILE` lays a file out so.
#   scripts/check-format.sh [TREE]
set -euo pipefail
. "$(dirname "$0")/lib/usage.sh" "$@"
cd "${1:-$(dirname "$0")/..}"
patterns=('*.c' '*.cc' '*.cpp' '*.h' '*.hpp')
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z -- "${patterns[@]}"
else
  find . \( -path ./build -o -path ./.git \) -prune -o -type f \
    \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \) -print0
fi | xargs -0 -r -n 32 -P 4 clang-format-14 --dry-run -Werror
