#!/usr/bin/env bash
# clang-tidy-14 over the module's and kvhost's sources, with the checkout's
# .clang-tidy and the compile database of a configured build tree; every
# finding is an error. KV_TIDY_JOBS runs that many at once (4).
#   scripts/check-tidy.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: check-tidy.sh BUILD_DIR}
database="$build/compile_commands.json"
if [ ! -f "$database" ]; then
  echo "check-tidy: no compile_commands.json in $build (configure it first)" >&2
  exit 2
fi
# The sources this build compiles, each once (the database may name one for
# several targets); clang-tidy reads each one's command from the database.
python3 - "$database" "$root" <<'PY' |
import json, re, sys
database, root = sys.argv[1], sys.argv[2]
mine = re.compile("^" + re.escape(root) + "/(Source/Install/KVSuiteExt|Tools/kvhost)/")
files = sorted({entry["file"] for entry in json.load(open(database)) if mine.match(entry["file"])})
sys.stdout.write("".join(name + "\0" for name in files))
PY
  # GCC's own warning options mean nothing to clang.
  xargs -0 -r -n 1 -P "${KV_TIDY_JOBS:-4}" clang-tidy-14 --quiet -p "$build" --extra-arg=-Wno-unknown-warning-option \
    2> >(grep -v '^[0-9]* warnings\? generated\.$' >&2)
