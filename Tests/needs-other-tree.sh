#!/bin/sh
# Runs a test that takes a file from another build tree:
#   needs-other-tree.sh FILE PRESET -- COMMAND...
# With FILE missing, the test says which preset builds it and exits 77, which
# its SKIP_RETURN_CODE reports as skipped: a tree's own run passes without the
# other trees. Where every tree is built first (scripts/test.sh sets
# KV_EVERY_TREE=1), a missing file fails the test instead.
file=$1 preset=$2
shift 2
[ "$1" = -- ] && shift
if [ ! -e "$file" ]; then
  if [ "${KV_EVERY_TREE:-}" = 1 ]; then
    echo "needs-other-tree: $file is missing, although every tree was built (preset $preset)" >&2
    exit 1
  fi
  echo "skipped: needs $file, which the $preset preset builds" \
    "(cmake --preset $preset && cmake --build --preset $preset)"
  exit 77
fi
exec "$@"
