#!/usr/bin/env bash
# Fails unless the signing step works: makes a throwaway code-signing
# certificate and a throwaway RFC 3161 time-stamp server on the loopback
# address, signs the DLL and kvhost with both, tests the signed binaries
# under Wine, unpacks the archive of them and checks its SHA256SUMS, and both
# signatures with their time stamps through osslsigncode verify, those
# certificates being the only trusted roots. A copy of the signed DLL with
# one byte changed must fail verification.
#   scripts/check-signing.sh                 the release, built, signed and tested by scripts/release.sh
#   scripts/check-signing.sh --tree TREE     signed copies of a built Windows tree's binaries, in a copy of
#                                            the tree (TREE itself is not changed), tested there
# With --tree, the suite that TREE runs on the unsigned binaries is not run a
# second time: each signed copy must be its unsigned file with the
# certificate table appended and only the checksum and the table's entry
# changed in its headers (scripts/check-signed-copy.py), so that it maps as
# the unsigned image does, and every result of TREE's suite holds for it. In
# the copy, the signed binaries then run the action suite (one process, each
# case's result read), its runs on other Windows versions, and every example
# scenario through the signed kvhost.exe; packing the archive explores every
# action in every language with both.
# Everything it makes stays in build/signing-check/.
set -euo pipefail
. "$(dirname "$0")/lib/usage.sh" "$@"
cd "$(dirname "$0")/.."
. scripts/lib/steps.sh

tree=
if [ "${1:-}" = --tree ]; then
  tree=$(cd "${2:?--tree needs a built tree}" && pwd)
fi
work=$PWD/build/signing-check
rm -rf "$work"
mkdir -p "$work/unpacked"

certificate() {  # certificate NAME USAGE: a self-signed NAME.pem with NAME.key
  openssl req -x509 -newkey rsa:3072 -nodes -sha256 -days 2 -subj "/O=Kelvorin/CN=KVSuiteExt throwaway $1" \
    -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=$2" \
    -keyout "$work/$1.key" -out "$work/$1.pem"
}
step "make a throwaway signing certificate" certificate signing codeSigning
step "make a throwaway time-stamp certificate" certificate time-stamps critical,timeStamping

# The time-stamp server: openssl's TSA behind an HTTP server on the loopback
# address that stops by itself, and is stopped on the way out.
echo 01 >"$work/tsa-serial"
printf '%s\n' "[ tsa ]" "default_tsa = throwaway" "[ throwaway ]" "serial = $work/tsa-serial" \
  "crypto_device = builtin" "signer_digest = sha256" "default_policy = 1.3.6.1.4.1.4146.2.3" \
  "digests = sha256, sha384, sha512" "accuracy = secs:1" "ordering = yes" "tsa_name = yes" \
  "ess_cert_id_chain = no" "ess_cert_id_alg = sha256" >"$work/tsa.cnf"
python3 scripts/lib/timestamp-server.py "$work/tsa.cnf" "$work/time-stamps.pem" "$work/time-stamps.key" \
  "$work/tsa-port" </dev/null >"$work/timestamp-server.log" 2>&1 &
tsa_pid=$!
trap 'kill "$tsa_pid" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -s "$work/tsa-port" ] && break
  sleep 0.2
done
if [ ! -s "$work/tsa-port" ]; then
  echo "signing: the time-stamp server did not start" >&2
  cat "$work/timestamp-server.log" >&2
  exit 1
fi

export KV_SIGN_CERT=$work/signing.pem KV_SIGN_KEY=$work/signing.key
export KV_SIGN_TIMESTAMP_URL=http://127.0.0.1:$(cat "$work/tsa-port")

# A copy of the tree that runs its own tests, with a Wine prefix of its own:
# its test lists name the copy instead. The copy shares no file with the
# original, whose tests may be writing theirs meanwhile (tar is told that a
# file may change or go while it is read: the copy's tests write their own).
copy_tree() {
  local copy=$work/tree rc=0
  mkdir -p "$copy"
  tar -C "$tree" --exclude=./wineprefix --exclude=./dist --exclude='*/CMakeFiles/*.dir' --ignore-failed-read \
    --warning=no-file-changed --warning=no-file-removed --warning=no-file-shrank -cf - . | tar -C "$copy" -xf - ||
    rc=$?
  # tar's 1 says only that a file changed while it was read.
  [ "$rc" -le 1 ] || return "$rc"
  # Some tests name their files relative to the checkout.
  local relative_tree=${tree#"$PWD"/} relative_copy=${copy#"$PWD"/}
  grep -rlI --include='*.cmake' -F -e "$tree" -e "$relative_tree" "$copy" | while read -r file; do
    sed -e "s|$tree|$copy|g" -e "s|$relative_tree|$relative_copy|g" "$file" >"$file.copy" && mv "$file.copy" "$file"
  done
}
# The signed copies against the unsigned files of the tree, and a copy of the
# signed DLL changed in one byte, which must be refused.
compare_copies() {
  local file
  for file in KVSuiteExt.dll kvhost.exe; do
    /usr/bin/python3 scripts/check-signed-copy.py "$tree/bin/$file" "$work/tree/bin/$file" || return 1
  done
  cp "$work/tree/bin/KVSuiteExt.dll" "$work/changed-copy.dll"
  printf '\x90' | dd of="$work/changed-copy.dll" bs=1 seek=1100 conv=notrunc status=none
  if /usr/bin/python3 scripts/check-signed-copy.py "$tree/bin/KVSuiteExt.dll" "$work/changed-copy.dll" \
    >"$work/compare-changed.log" 2>&1; then
    echo "signing: FAILED: a signed copy with a changed byte passes for the unsigned file signed"
    return 1
  fi
  echo "signed copy: a copy of the signed DLL with a changed byte is refused"
}
# The tests of the copy that run the signed binaries whole: the action suite's
# run, whose cases leave their results in a folder, read here.
test_copy() {
  local results=$work/tree/Tests/KVSuiteExtTests.results failed
  # The copy's wine server is up already, for the packing beside this run too.
  ctest --test-dir "$work/tree" --tests-regex '^(run\.KVSuiteExtTests|windows-version\..*|kvhost\.commands\.examples)$' \
    --fixture-exclude-setup '^wine$' --fixture-exclude-cleanup '^wine$' --output-on-failure --no-tests=error \
    --parallel "${KV_SIGNED_TEST_JOBS:-8}" || return 1
  # The program writes its files under Wine, lines ending in CRLF.
  failed=$(awk 'FNR == 1 { sub(/\r$/, "") } FNR == 1 && $0 != "passed" && $0 != "skipped" { print FILENAME }' \
    "$results"/*) || return 1
  if [ -n "$failed" ]; then
    echo "signing: FAILED: cases of the action suite that fail with the signed DLL:"
    printf '%s\n' "$failed" | sed "s|^$results/|  |"
    return 1
  fi
  echo "signed copies: $(ls "$results" | wc -l) cases of the action suite passed or were skipped"
}
pack_copy() {
  local version
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
  playground=$(sed -n 's/^KV_RELEASE_PLAYGROUND:[A-Z]*=//p' "$tree/CMakeCache.txt")
  # The signed copies' decisions are made in the copy's Wine prefix.
  cmake -DNAME="KVSuiteExt-$version-win32" -DVERSION="$version" -DSOURCE_DIR="$PWD" -DOUT_DIR="$work/dist" \
    -DDLL="$work/tree/bin/KVSuiteExt.dll" -DKVHOST="$work/tree/bin/kvhost.exe" \
    -DBOM_COMMAND="$(cat "$tree/release-bill-of-materials.txt")" \
    -DWINE="$(sed "s|$tree/|$work/tree/|g" "$tree/release-wine.txt")" -DPLAYGROUND="$playground" \
    -P cmake/ReleaseArchive.cmake
}
if [ -n "$tree" ]; then
  SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
  export SOURCE_DATE_EPOCH
  step "copy the tree" copy_tree
  step "sign the copies of the DLL and kvhost" bash scripts/sign.sh "$work/tree/bin/KVSuiteExt.dll" \
    "$work/tree/bin/kvhost.exe"
  step "compare the signed copies with the unsigned" compare_copies
  # One wine server in the copy's prefix for the tests and the packing, which
  # run side by side with the hardening check (each Wine run without a server
  # up waits seconds for its own to end); stopped on the way out.
  trap 'kill "$tsa_pid" 2>/dev/null || true; sh Tests/wine-server.sh stop "$work/tree/wineprefix"' EXIT
  step "start the wine server of the copy" sh Tests/wine-server.sh start "$work/tree/wineprefix"
  step "test the signed copies" test_copy &
  tested=$!
  step "check the hardening of the signed copies" /usr/bin/python3 scripts/check-hardening.py --signed \
    --module "$work/tree/bin/KVSuiteExt.dll" --program "$work/tree/bin/kvhost.exe" &
  hardened=$!
  status=0
  step "pack the signed copies" pack_copy || status=1
  wait "$tested" || status=1
  wait "$hardened" || status=1
  [ "$status" = 0 ] || exit 1
  grep -hE '^signed cop(y|ies): |tests passed' "$KV_LOG_DIR/compare-the-signed-copies-with-the-unsigned.log" \
    "$KV_LOG_DIR/test-the-signed-copies.log"
else
  bash scripts/release.sh --dist "$work/dist"
fi

archive=$(ls "$work"/dist/*.zip)
(cd "$work/unpacked" && cmake -E tar xf "$archive")
folder=$(ls -d "$work"/unpacked/*/)
step "check the archive's SHA256SUMS" bash -c 'cd "$1" && sha256sum --check --strict SHA256SUMS' _ "$folder"

verify() {  # verify FILE: a valid signature with a valid time stamp
  local report
  report=$(osslsigncode verify -CAfile "$work/signing.pem" -TSA-CAfile "$work/time-stamps.pem" -in "$1") || {
    printf '%s\n' "$report"
    return 1
  }
  printf '%s\n' "$report"
  grep -q '^Timestamp Server Signature verification: ok' <<<"$report"
}
for file in KVSuiteExt.dll kvhost.exe; do
  step "verify the signature of $file" verify "$folder/$file"
done

# One byte of the code changed: the signature no longer matches.
cp "$folder/KVSuiteExt.dll" "$work/changed.dll"
printf '\x90' | dd of="$work/changed.dll" bs=1 seek=1100 conv=notrunc status=none
if verify "$work/changed.dll" >"$work/verify-changed.log" 2>&1; then
  echo "signing: FAILED: a changed copy of the signed DLL still verifies" >&2
  exit 1
fi
echo "signing: KVSuiteExt.dll and kvhost.exe signed and time-stamped, verified against the throwaway certificates; a changed copy fails"
