#!/usr/bin/env bash
# What the signing does with each kind of certificate, on copies of a DLL:
#   - one that expired, one not valid yet, one that is not the key's: sign.sh
#     refuses it with one line and exit status 2, and leaves the file as it
#     was; release.sh refuses the expired one the same way, before it builds;
#   - a valid self-signed one without a time stamp: sign.sh signs, with a
#     warning for each that says what it means;
#   - --help of both scripts shows how to run them;
#   - a signature made with the expired certificate all the same (osslsigncode
#     itself): the hardening check finds it, while the one made in the
#     certificate's time passes.
#   check-certificates.sh DLL
set -euo pipefail
dll=$1
# The certificates are the test's own: none that a surrounding run (the signed copies' suite) exports.
unset KV_SIGN_CERT KV_SIGN_KEY KV_SIGN_TIMESTAMP_URL KV_SIGN_PASSWORD_FILE
source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/kv-certificates.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# make NAME START END: a self-signed code-signing certificate NAME.pem, valid from START to END (YYYYMMDDhhmmssZ).
make() {
  mkdir -p "$work/ca-$1"
  : >"$work/ca-$1/index.txt"
  echo 01 >"$work/ca-$1/serial"
  printf '%s\n' "[ca]" "default_ca = d" "[d]" "database = $work/ca-$1/index.txt" "serial = $work/ca-$1/serial" \
    "new_certs_dir = $work/ca-$1" "default_md = sha256" "policy = p" "x509_extensions = e" "[p]" \
    "commonName = supplied" "[e]" "keyUsage = critical,digitalSignature" "extendedKeyUsage = codeSigning" \
    >"$work/ca-$1/ca.cnf"
  openssl req -new -newkey rsa:2048 -nodes -subj "/CN=KVSuiteExt $1" -keyout "$work/$1.key" -out "$work/$1.csr" \
    2>/dev/null
  openssl ca -batch -notext -config "$work/ca-$1/ca.cnf" -selfsign -keyfile "$work/$1.key" -in "$work/$1.csr" \
    -startdate "$2" -enddate "$3" -out "$work/$1.pem" 2>/dev/null
}
make expired 20190101000000Z 20200101000000Z
make future 20990101000000Z 20991231000000Z
make valid "$(date -u -d '-1 day' +%Y%m%d%H%M%SZ)" "$(date -u -d '+30 days' +%Y%m%d%H%M%SZ)"

# Both scripts say how to use them, and sign.sh how to make a throwaway certificate for a trial.
for script in sign.sh release.sh; do
  bash "$source/scripts/$script" --help >"$work/help" 2>&1 && grep -q "^  scripts/$script " "$work/help" ||
    fail "$script --help: $(head -3 "$work/help")"
done
grep -q "openssl req -x509" <(bash "$source/scripts/sign.sh" --help) || fail "sign.sh --help shows no throwaway certificate"

# sign.sh refuses with one line, changes nothing.
for case in "expired expired is not valid now (only from Jan  1 00:00:00 2019 GMT" \
  "future future is not valid now (only from Jan  1 00:00:00 2099 GMT" \
  "valid expired no certificate in"; do
  read -r cert key expected <<<"$case"
  cp "$dll" "$work/copy.dll"
  status=0
  bash "$source/scripts/sign.sh" --cert "$work/$cert.pem" --key "$work/$key.key" "$work/copy.dll" \
    >"$work/out" 2>"$work/err" || status=$?
  lines=$(wc -l <"$work/err")
  [ "$status" = 2 ] && [ "$lines" = 1 ] && grep -qF -- "$expected" "$work/err" ||
    fail "sign.sh with $cert.pem and $key.key: exit status $status, $(cat "$work/err")"
  cmp -s "$dll" "$work/copy.dll" || fail "sign.sh with $cert.pem changed the file it refused to sign"
done

status=0
bash "$source/scripts/release.sh" --cert "$work/expired.pem" --key "$work/expired.key" --dist "$work/dist" \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 2 ] && [ "$(wc -l <"$work/err")" = 1 ] && grep -qF "is not valid now" "$work/err" &&
  [ ! -e "$work/dist" ] || fail "release.sh with the expired certificate: exit status $status, $(cat "$work/err")"

# A valid self-signed certificate without a time stamp signs, and says what both mean.
cp "$dll" "$work/copy.dll"
status=0
bash "$source/scripts/sign.sh" --cert "$work/valid.pem" --key "$work/valid.key" "$work/copy.dll" \
  >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 0 ] || fail "sign.sh with a valid certificate: exit status $status, $(cat "$work/err")"
grep -q "warning: no time stamp .*stop verifying when the certificate expires" "$work/err" ||
  fail "no warning for a signature without a time stamp: $(cat "$work/err")"
grep -q "warning: the certificate \"CN=KVSuiteExt valid\" is self-signed: its signatures verify only on a computer that trusts" \
  "$work/err" || fail "no warning for a self-signed certificate: $(cat "$work/err")"
osslsigncode verify -CAfile "$work/valid.pem" -in "$work/copy.dll" >"$work/verify" 2>&1 ||
  fail "the signature of the valid certificate does not verify: $(tail -3 "$work/verify")"

# The hardening check tells a signature made outside its certificate's time from one made within it.
hardening() {
  /usr/bin/python3 "$source/scripts/check-hardening.py" --signed --rules signed-sha256 --module "$1"
}
osslsigncode sign -certs "$work/expired.pem" -key "$work/expired.key" -h sha256 -in "$dll" \
  -out "$work/late.dll" >/dev/null
osslsigncode sign -certs "$work/expired.pem" -key "$work/expired.key" -h sha256 -time 1562000000 -in "$dll" \
  -out "$work/in-time.dll" >/dev/null
hardening "$work/late.dll" >"$work/late" && fail "the hardening check passes a signature of an expired certificate"
grep -q "with a certificate valid only from Jan  1 00:00:00 2019 GMT to Jan  1 00:00:00 2020 GMT" "$work/late" ||
  fail "the hardening check says $(cat "$work/late")"
hardening "$work/in-time.dll" >"$work/in-time" || fail "a signature made in its certificate's time: $(cat "$work/in-time")"
hardening "$work/copy.dll" >"$work/valid" || fail "the valid certificate's signature: $(cat "$work/valid")"

if [ "$failures" != 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "certificates: expired, not yet valid and another key's refused with one line; warnings for no time stamp and self-signed; the hardening check tells a late signature"
