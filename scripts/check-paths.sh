#!/usr/bin/env bash
# Fails when two tracked paths (files or folders) differ only in letter case:
# such a pair collides in a checkout on Windows and macOS.
#   scripts/check-paths.sh [TREE]
set -euo pipefail
. "$(dirname "$0")/lib/usage.sh" "$@"
cd "${1:-$(dirname "$0")/..}"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files)
else
  files=$(find . -path ./build -prune -o -path ./.git -prune -o -type f -print | sed 's|^\./||')
fi
clashes=$(printf '%s\n' "$files" |
  awk -F/ '{ p = ""; for (i = 1; i <= NF; i++) { p = (p == "" ? $i : p "/" $i); print p } }' |
  sort -u | awk '{ k = tolower($0); if (k in seen) print seen[k] "  and  " $0; else seen[k] = $0 }')
if [ -n "$clashes" ]; then
  echo "paths that differ only in letter case:" >&2
  printf '  %s\n' "$clashes" >&2
  exit 1
fi
