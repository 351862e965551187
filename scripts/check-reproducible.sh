#!/usr/bin/env bash
# Fails unless a release is reproducible: exports one commit (HEAD by
# default) into two folders of different paths, builds and packs each with
# scripts/release.sh, one after the other and in another time zone, locale
# and umask, and compares the SHA-256 of the DLL, its symbol file, kvhost.exe
# and the archive.
#   scripts/check-reproducible.sh [COMMIT]
# The trees stay in build/reproducible/ for a look at what differs.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh

commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
export SOURCE_DATE_EPOCH
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct "$commit")
work=$PWD/build/reproducible
trees=("$work/first/KVSuiteExt" "$work/second/in/a/longer/path/KVSuiteExt-$commit")
rm -rf "$work"

build_tree() {  # build_tree DIR TZ LOCALE UMASK
  mkdir -p "$1"
  git archive "$commit" | tar -x -C "$1"
  (cd "$1" && umask "$4" && TZ=$2 LC_ALL=$3 bash scripts/release.sh --no-tests --unsigned)
}
step "build the first tree" build_tree "${trees[0]}" UTC C.UTF-8 022
step "build the second tree" build_tree "${trees[1]}" Asia/Kathmandu C 077

shipped=(build/release/bin/KVSuiteExt.dll build/release/bin/KVSuiteExt.dll.debug build/release/bin/kvhost.exe)
archive=$(cd "${trees[0]}" && ls dist/*.zip)
status=0
for file in "${shipped[@]}" "$archive"; do
  one=$(sha256sum "${trees[0]}/$file" | cut -d' ' -f1)
  two=$(sha256sum "${trees[1]}/$file" 2>/dev/null | cut -d' ' -f1 || true)
  if [ "$one" = "$two" ]; then
    printf 'same       %s  %s\n' "$one" "$(basename "$file")"
  else
    printf 'DIFFERENT  %s  %s (the other: %s, %s bytes differ)\n' "$one" "$(basename "$file")" "${two:-missing}" \
      "$(cmp -l "${trees[0]}/$file" "${trees[1]}/$file" 2>/dev/null | wc -l)"
    status=1
  fi
done
if [ "$status" != 0 ]; then
  echo "reproducible: FAILED: two builds of $commit differ; the trees are in $work" >&2
  exit 1
fi
echo "reproducible: two builds of ${commit:0:12} give the same bytes (${SECONDS} s)"
