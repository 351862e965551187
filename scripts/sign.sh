#!/usr/bin/env bash
# Signs Windows binaries in place with an Authenticode signature (SHA-256),
# through osslsigncode.
#   scripts/sign.sh [--cert FILE] [--key FILE] [--timestamp-url URL] FILE...
#   scripts/sign.sh --check [--cert FILE] [--key FILE] [--timestamp-url URL]
# The certificate (PEM or DER, with the chain to include) and its private key
# come from --cert and --key, or from KV_SIGN_CERT and KV_SIGN_KEY; a key with
# a password reads it from the file named by KV_SIGN_PASSWORD_FILE. With
# --timestamp-url or KV_SIGN_TIMESTAMP_URL an RFC 3161 time-stamp server
# countersigns each signature, which then stays valid after the certificate
# expires. --check checks the certificate and signs nothing.
#
# A certificate that is not valid now (expired, or not valid yet) is refused:
# a signature made with it would not verify. Signing without a time stamp, or
# with a self-signed certificate, works, with a warning that says what it
# means. A throwaway certificate for a trial, valid for 30 days and trusted
# nowhere but where you trust it yourself:
#   openssl req -x509 -newkey rsa:3072 -nodes -sha256 -days 30 -subj "/CN=KVSuiteExt trial" \
#     -addext keyUsage=critical,digitalSignature -addext extendedKeyUsage=codeSigning \
#     -keyout trial.key -out trial.pem
#   scripts/sign.sh --cert trial.pem --key trial.key build/windows-x86/bin/KVSuiteExt.dll
set -euo pipefail
. "$(dirname "$0")/lib/usage.sh" "$@"

cert=${KV_SIGN_CERT:-}
key=${KV_SIGN_KEY:-}
timestamp_url=${KV_SIGN_TIMESTAMP_URL:-}
check_only=0
files=()
while [ $# -gt 0 ]; do
  case "$1" in
    --cert | --key | --timestamp-url)
      [ $# -ge 2 ] || { echo "sign: $1 needs a value" >&2; exit 2; }
      case "$1" in
        --cert) cert=$2 ;;
        --key) key=$2 ;;
        --timestamp-url) timestamp_url=$2 ;;
      esac
      shift 2
      ;;
    --check) check_only=1; shift ;;
    -*) echo "sign: unknown option $1 (scripts/sign.sh --help shows the options)" >&2; exit 2 ;;
    *) files+=("$1"); shift ;;
  esac
done

if [ -z "$cert" ] || [ -z "$key" ]; then
  echo "sign: a certificate and its key are needed (--cert and --key, or KV_SIGN_CERT and KV_SIGN_KEY)" >&2
  exit 2
fi
for input in "$cert" "$key" ${KV_SIGN_PASSWORD_FILE:+"$KV_SIGN_PASSWORD_FILE"} "${files[@]}"; do
  [ -r "$input" ] || { echo "sign: cannot read $input" >&2; exit 2; }
done
[ ${#files[@]} -gt 0 ] || [ "$check_only" = 1 ] || { echo "sign: no file to sign" >&2; exit 2; }

work=$(mktemp -d)
signed=""
trap 'rm -rf "$work"; rm -f "$signed"' EXIT

# The certificate that belongs to the key: the one of the file's certificates
# (PEM, or a single DER one) whose public key is the key's.
passin=()
[ -z "${KV_SIGN_PASSWORD_FILE:-}" ] || passin=(-passin "file:$KV_SIGN_PASSWORD_FILE")
if ! key_public=$(openssl pkey -in "$key" "${passin[@]}" -pubout 2>/dev/null); then
  echo "sign: $key is not a private key that can be read (a key with a password reads it from KV_SIGN_PASSWORD_FILE)" >&2
  exit 2
fi
if grep -q -- '-----BEGIN CERTIFICATE-----' "$cert"; then
  awk -v dir="$work" '/-----BEGIN CERTIFICATE-----/ { n++ } n { print > (dir "/cert" n ".pem") }' "$cert"
elif ! openssl x509 -inform DER -in "$cert" -out "$work/cert1.pem" 2>/dev/null; then
  echo "sign: $cert holds no certificate (PEM or DER)" >&2
  exit 2
fi
leaf=
for candidate in "$work"/cert*.pem; do
  if [ "$(openssl x509 -in "$candidate" -noout -pubkey 2>/dev/null)" = "$key_public" ]; then
    leaf=$candidate
    break
  fi
done
if [ -z "$leaf" ]; then
  echo "sign: no certificate in $cert belongs to the key $key" >&2
  exit 2
fi
subject=$(openssl x509 -in "$leaf" -noout -subject -nameopt RFC2253 | sed 's/^subject=//')
issuer=$(openssl x509 -in "$leaf" -noout -issuer -nameopt RFC2253 | sed 's/^issuer=//')
not_before=$(openssl x509 -in "$leaf" -noout -startdate | sed 's/^notBefore=//')
not_after=$(openssl x509 -in "$leaf" -noout -enddate | sed 's/^notAfter=//')

# The signature is made now: a certificate not valid now makes one that does not verify.
now=$(date -u +%s)
if [ "$now" -lt "$(date -u -d "$not_before" +%s)" ] || [ "$now" -gt "$(date -u -d "$not_after" +%s)" ]; then
  echo "sign: the certificate \"$subject\" is not valid now (only from $not_before to $not_after): a signature made with it would not verify" >&2
  exit 2
fi
if [ -z "$timestamp_url" ]; then
  echo "sign: warning: no time stamp (--timestamp-url): the signatures stop verifying when the certificate expires, on $not_after; a time-stamped one stays valid" >&2
fi
if [ "$subject" = "$issuer" ] && openssl verify -CAfile "$leaf" -partial_chain "$leaf" >/dev/null 2>&1; then
  echo "sign: warning: the certificate \"$subject\" is self-signed: its signatures verify only on a computer that trusts this very certificate, as for a trial, not for the users of a release" >&2
fi
if [ "$check_only" = 1 ]; then
  echo "sign: the certificate \"$subject\" can sign, until $not_after"
  exit 0
fi

options=(-certs "$cert" -key "$key" -h sha256 -n KVSuiteExt)
if [ -n "${KV_SIGN_PASSWORD_FILE:-}" ]; then
  options+=(-readpass "$KV_SIGN_PASSWORD_FILE")
fi
if [ -n "$timestamp_url" ]; then
  options+=(-ts "$timestamp_url")
fi

for file in "${files[@]}"; do
  signed="$file.signed"
  rm -f "$signed"
  osslsigncode sign "${options[@]}" -in "$file" -out "$signed"
  mv "$signed" "$file"
  echo "sign: signed $file"
done
