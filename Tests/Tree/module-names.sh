#!/usr/bin/env bash
# The module's code defines nothing for the linker outside its namespace but
# its exports: every symbol of its objects is an export of the .def file (C
# linkage: the plain name), a name in kvsuite, or the standard library's (a
# template or inline function of its headers, instantiated there), and every
# export of the .def file is among them.
#   module-names.sh NM DEF OBJECT...   (an OBJECT may be a ;-list of them)
set -euo pipefail
nm=$1 def=$2
shift 2
exports=$(sed -nE 's/^[[:space:]]+([A-Za-z_0-9]+) = [A-Za-z_0-9]+@[0-9]+$/\1/p' "$def")
if [ -z "$exports" ]; then
  echo "$def lists no export" >&2
  exit 1
fi
objects=()
for argument in "$@"; do
  IFS=';' read -ra listed <<<"$argument"
  objects+=("${listed[@]}")
done
defined=$("$nm" -A -P -g --defined-only "${objects[@]}" | awk '{print $2}' | sort -u)
# kvsuite's names, also those of a function's local statics and lambdas; the
# standard library's; a sanitizer's record of a global.
own='^(_ZZ?N?K?7kvsuite|_ZN?K?St|_Znw|__odr_asan\.)'
stray=$(grep -vE "$own" <<<"$defined" | grep -vxF -f <(echo "$exports") || true)
missing=$(grep -vxF -f <(echo "$defined") <<<"$exports" || true)
status=0
if [ -n "$stray" ]; then
  echo "defined outside the namespace kvsuite, and not an export:" >&2
  c++filt <<<"$stray" | sed 's/^/  /' >&2
  status=1
fi
if [ -n "$missing" ]; then
  echo "exports of $def that the objects do not define:" >&2
  sed 's/^/  /' <<<"$missing" >&2
  status=1
fi
exit "$status"
