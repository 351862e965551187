#!/usr/bin/env bash
# Signs Windows binaries in place with an Authenticode signature (SHA-256),
# through osslsigncode.
#   scripts/sign.sh [--cert FILE] [--key FILE] [--timestamp-url URL] FILE...
# The certificate (PEM or DER, with the chain to include) and its private key
# come from --cert and --key, or from KV_SIGN_CERT and KV_SIGN_KEY; a key with
# a password reads it from the file named by KV_SIGN_PASSWORD_FILE. With
# --timestamp-url or KV_SIGN_TIMESTAMP_URL an RFC 3161 time-stamp server
# countersigns each signature, which then stays valid after the certificate
# expires.
set -euo pipefail

cert=${KV_SIGN_CERT:-}
key=${KV_SIGN_KEY:-}
timestamp_url=${KV_SIGN_TIMESTAMP_URL:-}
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
    -*) echo "sign: unknown option $1" >&2; exit 2 ;;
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
[ ${#files[@]} -gt 0 ] || { echo "sign: no file to sign" >&2; exit 2; }

options=(-certs "$cert" -key "$key" -h sha256 -n KVSuiteExt)
if [ -n "${KV_SIGN_PASSWORD_FILE:-}" ]; then
  options+=(-readpass "$KV_SIGN_PASSWORD_FILE")
fi
if [ -n "$timestamp_url" ]; then
  options+=(-ts "$timestamp_url")
fi

signed=""
trap 'rm -f "$signed"' EXIT
for file in "${files[@]}"; do
  signed="$file.signed"
  rm -f "$signed"
  osslsigncode sign "${options[@]}" -in "$file" -out "$signed"
  mv "$signed" "$file"
  echo "sign: signed $file"
done
