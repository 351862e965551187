#!/usr/bin/env bash
# Installs everything both builds and the tests need on a fresh Debian 12 machine.
# Idempotent: a second run finds everything in place and only checks.
set -euo pipefail
. "$(dirname "$0")/lib/usage.sh" "$@"

packages=(
  cmake ninja-build g++ make
  googletest libgtest-dev libbenchmark-dev
  nlohmann-json3-dev libcli11-dev
  # clang links the shipped DLL with -fuse-ld=lld, which looks for a plain ld.lld: lld-14 has only
  # ld.lld-14, the lld package adds the plain name
  clang-14 libclang-rt-14-dev lld-14 lld
  # the format and static-analysis checks of the native tests (tree.format, tree.tidy)
  clang-format-14 clang-tidy-14
  valgrind
  # GNU time: the peak memory of each command scripts/measure.py runs
  time
  # the compiler cache of the test trees, kept outside the checkout
  ccache
  g++-mingw-w64-i686 binutils-mingw-w64-i686
  wine wine32:i386 wine64
  zip osslsigncode openssl python3 python3-pefile
  # the scenario schema checked against every scenario (kvhost.schema); the CI recipes of docs/ci read back
  # and their container job run (kvhost.ci), which unpacks kvhost with unzip
  python3-jsonschema python3-yaml unzip
  # the module's texts: PO files read by polib, checked by msgfmt; the tests' pseudo-locale made by podebug
  gettext python3-polib translate-toolkit
  # kvhost's HTML report, checked in headless Chromium; a small CJK font for its Japanese, Chinese and Korean
  chromium chromium-driver python3-selenium fonts-wqy-microhei
  # the playground (preset wasm): the module and kvhost in WebAssembly, kvhost.js under Node.js;
  # emscripten's tools find Debian's acorn through NODE_PATH=/usr/share/nodejs, which the preset sets
  emscripten nodejs node-acorn
  # wasm-opt, which makes the playground page's WebAssembly smaller once more
  binaryen
)

need_install=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_install=1
fi
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    need_install=1
    break
  fi
done

if [ "$need_install" = 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
fi
