#!/usr/bin/env bash
# clang-tidy-14 over the module's and kvhost's sources, with the checkout's
# .clang-tidy and the compile database of a configured build tree; every
# finding is an error. KV_TIDY_JOBS runs that many at once (4). A source whose
# input is the same as at a clean check before is not checked again
# (scripts/lib/tidy.py says what counts; KV_TIDY_CACHE=off checks them all).
#   scripts/check-tidy.sh BUILD_DIR
set -euo pipefail
. "$(dirname "$0")/lib/usage.sh" "$@"
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: check-tidy.sh BUILD_DIR}
exec python3 "$root/scripts/lib/tidy.py" "$root" "$build"
