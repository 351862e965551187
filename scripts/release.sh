#!/usr/bin/env bash
# Makes a release: builds the Windows DLL and kvhost in a clean tree
# (build/release, removed first), signs both, runs the Windows test suite
# under Wine on the binaries as they ship, checks their hardening (the
# signature included), and packs dist/KVSuiteExt-<version>-win32.zip with its
# bill of materials and the DLL's decisions (kvhost explore of every action in
# every language, by the packed kvhost.exe under Wine) inside and its SHA-256
# beside it.
#   scripts/release.sh (--cert FILE --key FILE [--timestamp-url URL] | --unsigned) [--dist DIR] [--no-tests]
# Signing takes the options of scripts/sign.sh, or KV_SIGN_CERT and KV_SIGN_KEY;
# a certificate that cannot sign now is refused before anything is built, with
# sign.sh's line, and its warnings (no time stamp, self-signed) are shown
# (scripts/sign.sh --help says how to make a throwaway certificate for a trial).
# Without a certificate the release is refused, unless --unsigned asks for an
# unsigned one: its archive is then KVSuiteExt-<version>-win32-unsigned.zip.
# File times in the archive are SOURCE_DATE_EPOCH, by default the last
# commit's time. --no-tests builds and packs only, for the reproducibility check.
set -euo pipefail
. "$(dirname "$0")/lib/usage.sh" "$@"
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh

dist=dist
run_tests=1
unsigned=0
sign_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cert | --key | --timestamp-url)
      [ $# -ge 2 ] || { echo "release: $1 needs a value" >&2; exit 2; }
      sign_options+=("$1" "$2")
      shift 2
      ;;
    --dist)
      [ $# -ge 2 ] || { echo "release: $1 needs a value" >&2; exit 2; }
      dist=$2
      shift 2
      ;;
    --no-tests) run_tests=0; shift ;;
    --unsigned) unsigned=1; shift ;;
    *) echo "release: unknown option $1 (scripts/release.sh --help shows the options)" >&2; exit 2 ;;
  esac
done
sign=0
if [ ${#sign_options[@]} -gt 0 ] || [ -n "${KV_SIGN_CERT:-}" ] || [ -n "${KV_SIGN_KEY:-}" ]; then
  sign=1
fi
if [ "$sign" = 1 ] && [ "$unsigned" = 1 ]; then
  echo "release: --unsigned and a certificate: choose one" >&2
  exit 2
fi
if [ "$sign" = 0 ] && [ "$unsigned" = 0 ]; then
  echo "release: no certificate to sign with (--cert and --key, or KV_SIGN_CERT and KV_SIGN_KEY);" \
    "--unsigned packs an unsigned release, named so" >&2
  exit 2
fi
if [ "$sign" = 1 ]; then
  bash scripts/sign.sh --check "${sign_options[@]}" >/dev/null
fi
epoch=${SOURCE_DATE_EPOCH:-}
if [ -z "$epoch" ] && ! epoch=$(git log -1 --format=%ct 2>/dev/null); then
  echo "release: not a git checkout; set SOURCE_DATE_EPOCH to the sources' time" >&2
  exit 2
fi
# Only the archive takes a time. The build runs without one: the linker
# would stamp the images with it, and they must need no time at all.
unset SOURCE_DATE_EPOCH

build=build/release
targets=()
[ "$run_tests" = 1 ] || targets=(--target KVSuiteExt kvhost)
step "set up the machine" bash scripts/setup-machine.sh
rm -rf "$build" "$build-wasm"
# The playground page ships too, from a clean tree of the wasm preset,
# compiled without the cache as the rest of the release is. The two trees
# are configured side by side.
step "configure the playground" cmake --preset wasm -B "$build-wasm" -DKV_CCACHE=OFF &
configured=$!
step "configure release" cmake --preset release -DKV_RELEASE_UNSIGNED=$([ "$unsigned" = 1 ] && echo ON || echo OFF) \
  -DKV_RELEASE_PLAYGROUND="$PWD/$build-wasm/bin/KVSuiteExt-playground.html"
wait "$configured"
# The Wine prefix in which the packing (and the tests) run kvhost needs
# nothing built: it is made beside the build, with a wine server that stays
# up until the release is packed (each Wine run without one waits seconds
# for its server to end), and is stopped on the way out.
prefix=$PWD/$build/wineprefix
trap 'sh Tests/wine-server.sh stop "$prefix"' EXIT
step "prepare the Wine prefix" sh Tests/wine-server.sh start "$prefix" &
prefix_made=$!
# The page is read only when the archive is packed, so the playground and the
# Windows binaries build side by side; the release waits for both.
step "build the playground" env NODE_PATH=/usr/share/nodejs cmake --build "$build-wasm" --target playground &
playground=$!
built=0
step "build release" cmake --build --preset release "${targets[@]}" || built=$?
wait "$playground" || built=$?
wait "$prefix_made" || built=$?
[ "$built" = 0 ] || exit "$built"
if [ "$sign" = 1 ]; then
  step "sign the DLL and kvhost" bash scripts/sign.sh "${sign_options[@]}" "$build/bin/KVSuiteExt.dll" "$build/bin/kvhost.exe"
fi
if [ "$run_tests" = 1 ]; then
  step "test release" ctest --preset release
  grep -E 'tests passed' "$KV_LOG_DIR/test-release.log"
  # The tests' run ends by stopping its server.
  step "start the wine server again" sh Tests/wine-server.sh start "$prefix"
fi
hardening=(--module "$build/bin/KVSuiteExt.dll" --program "$build/bin/kvhost.exe" --forbid "$PWD")
[ "$sign" = 1 ] && hardening+=(--signed)
# The hardening is checked while the release is packed: both only read the binaries.
step "check the hardening" /usr/bin/python3 scripts/check-hardening.py "${hardening[@]}" &
hardened=$!
step "pack the release" env SOURCE_DATE_EPOCH="$epoch" cmake --build --preset release --target release_archive
wait "$hardened"

archives=("$build"/dist/*.zip)
[ ${#archives[@]} = 1 ] && [ -f "${archives[0]}" ] || { echo "release: no single archive in $build/dist" >&2; exit 1; }
mkdir -p "$dist"
cp "${archives[0]}" "${archives[0]}.sha256" "$dist/"
archive="$dist/$(basename "${archives[0]}")"
echo "release: $archive ($( [ "$sign" = 1 ] && echo signed || echo unsigned ), built in ${SECONDS} s)"
for file in "$build/bin/KVSuiteExt.dll" "$build/bin/KVSuiteExt.dll.debug" "$build/bin/kvhost.exe" \
  "$build/bin/kvhost.exe.debug" "$build-wasm/bin/KVSuiteExt-playground.html" "$archive"; do
  printf '  %9d bytes  %s  %s\n' "$(stat -c %s "$file")" "$(sha256sum "$file" | cut -d' ' -f1)" "$(basename "$file")"
done
