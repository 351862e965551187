#!/usr/bin/env bash
# Fails unless a release is reproducible: two builds of the same sources, in
# folders of different paths, one of them in another time zone, locale and
# umask, give the same DLL, symbol file, kvhost.exe and archive (SHA-256
# compared).
#   scripts/check-reproducible.sh [COMMIT]          exports COMMIT (HEAD by default) twice and builds both
#   scripts/check-reproducible.sh --against TREE    holds a built Windows tree (build/windows-x86) against
#                                                   one more build of the sources it was built from
#   scripts/check-reproducible.sh --second          that one more build alone, of the checkout's files
#   scripts/check-reproducible.sh --against TREE --built
#                                                   TREE, its archive packed, against the build --second made
# The second build is scripts/release.sh in an exported folder, without the
# compiler cache. With --against, TREE's own archive is packed first, and the
# sources exported are the checkout's files as they are (in CI, the commit).
# --second and --built split --against in two, so that the second build need
# not wait for TREE's tests, which pack its archive (the CTest tests
# release.reproducible-build and release.reproducible).
# The trees stay in build/reproducible/ for a look at what differs.
set -euo pipefail
. "$(dirname "$0")/lib/usage.sh" "$@"
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh

arguments=("$@")
against= second_only= built=
case "${1:-}" in
  --against)
    against=$(cd "${2:?--against needs a built tree}" && pwd)
    shift 2
    if [ "${1:-}" = --built ]; then
      built=1
      shift
    fi
    ;;
  --second)
    second_only=1 against=checkout
    shift
    ;;
esac
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
# The second build holds this lock while it runs, and the comparison (--built)
# waits for it: scripts/test.sh starts the second build beside the tree's own,
# before the comparison's test. flock holds the lock itself, so that nothing
# the build leaves running (a wine server) keeps it.
lock=$PWD/build/reproducible.lock
mkdir -p build
if [ -n "$second_only" ] && [ -z "${KV_REPRODUCIBLE_LOCKED:-}" ]; then
  exec flock -o "$lock" env KV_REPRODUCIBLE_LOCKED=1 bash "$0" "${arguments[@]}"
fi
[ -z "$built" ] || flock "$lock" true
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
work=$PWD/build/reproducible
second="$work/second/in/a/longer/path/KVSuiteExt-$commit"
[ -n "$built" ] || rm -rf "$work"

export_sources() {  # export_sources DIR: the commit, or with --against the files of the checkout
  mkdir -p "$1"
  if [ -n "$against" ]; then
    git ls-files -z --cached --others --exclude-standard | xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' _ |
      tar --null -T - -c | tar -x -C "$1"
  else
    git archive "$commit" | tar -x -C "$1"
  fi
}
build_tree() {  # build_tree DIR TZ LOCALE UMASK
  export_sources "$1"
  (cd "$1" && umask "$4" && TZ=$2 LC_ALL=$3 bash scripts/release.sh --no-tests --unsigned)
}

if [ -n "$second_only" ]; then
  step "build the second tree" build_tree "$second" Asia/Kathmandu C 077
  echo "reproducible: the second tree is built in $second/build/release (${SECONDS} s)"
  exit 0
elif [ -n "$built" ]; then
  first=$against
  if [ ! -d "$second/build/release/dist" ]; then
    echo "reproducible: FAILED: no second build of ${commit:0:12} in $second (scripts/check-reproducible.sh --second)" >&2
    exit 1
  fi
elif [ -n "$against" ]; then
  first=$against
  step "pack the archive of $first" cmake --build "$first" --target release_archive
else
  step "build the first tree" build_tree "$work/first/KVSuiteExt" UTC C.UTF-8 022
  first=$work/first/KVSuiteExt/build/release
fi
[ -n "$built" ] || step "build the second tree" build_tree "$second" Asia/Kathmandu C 077

status=0
archive=$(cd "$first" && ls dist/*.zip)
for file in bin/KVSuiteExt.dll bin/KVSuiteExt.dll.debug bin/kvhost.exe "$archive"; do
  one=$(sha256sum "$first/$file" | cut -d' ' -f1)
  two=$(sha256sum "$second/build/release/$file" 2>/dev/null | cut -d' ' -f1 || true)
  if [ "$one" = "$two" ]; then
    printf 'same       %s  %s\n' "$one" "$(basename "$file")"
  else
    printf 'DIFFERENT  %s  %s (the other: %s, %s bytes differ)\n' "$one" "$(basename "$file")" "${two:-missing}" \
      "$(cmp -l "$first/$file" "$second/build/release/$file" 2>/dev/null | wc -l)"
    status=1
  fi
done
if [ "$status" != 0 ]; then
  echo "reproducible: FAILED: two builds of $commit differ: $first and $second/build/release" >&2
  exit 1
fi
echo "reproducible: two builds of ${commit:0:12} give the same bytes (${SECONDS} s)"
