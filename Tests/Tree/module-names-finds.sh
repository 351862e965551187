#!/usr/bin/env bash
# The module's names check finds a function outside the namespace and an
# export that no object defines, and passes a module without either.
#   module-names-finds.sh CHECK CXX NM
set -euo pipefail
check=$1 cxx=$2 nm=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
printf 'LIBRARY Fixture\nEXPORTS\n  ValidateTavroWS = ValidateTavroWS@4\n' >"$dir/one.def"
printf 'LIBRARY Fixture\nEXPORTS\n  ValidateTavroWS = ValidateTavroWS@4\n  ShowMessageBox = ShowMessageBox@4\n' \
  >"$dir/two.def"
cat >"$dir/module.cpp" <<'CODE'
namespace kvsuite {
int Kept() { return 1; }
extern "C" int ValidateTavroWS() { return Kept(); }
}  // namespace kvsuite
#ifdef STRAY
int Stray(int value) { return value; }
#endif
CODE
"$cxx" -c "$dir/module.cpp" -o "$dir/clean.o"
"$cxx" -DSTRAY -c "$dir/module.cpp" -o "$dir/stray.o"

bash "$check" "$nm" "$dir/one.def" "$dir/clean.o"
if out=$(bash "$check" "$nm" "$dir/one.def" "$dir/stray.o" 2>&1); then
  echo "a function outside the namespace was not reported" >&2
  exit 1
fi
grep -qx '  Stray(int)' <<<"$out"
if grep -q 'Kept\|ValidateTavroWS' <<<"$out"; then
  echo "a name in the namespace or an export was reported: $out" >&2
  exit 1
fi
if out=$(bash "$check" "$nm" "$dir/two.def" "$dir/clean.o" 2>&1); then
  echo "an export that no object defines was not reported" >&2
  exit 1
fi
grep -qx '  ShowMessageBox' <<<"$out"
