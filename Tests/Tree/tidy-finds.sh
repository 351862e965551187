#!/usr/bin/env bash
# The checkout's .clang-tidy turns each of these faults into an error that
# names its check, and passes the same code without the fault.
set -euo pipefail
config="$1"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
tidy() { clang-tidy-14 --quiet --config-file="$config" "$1" -- -std=c++17 2>&1; }

# check | a fault | the same without it
cases=(
  'bugprone-use-after-move'
  '#include <string>
#include <utility>
std::size_t F(std::string s) { std::string t = std::move(s); return s.size() + t.size(); }'
  '#include <string>
#include <utility>
std::size_t F(std::string s) { std::string t = std::move(s); return t.size(); }'

  'misc-redundant-expression'
  'bool Same(int left, int right) { return left == left && right == right; }'
  'bool Same(int left, int right) { return left == right; }'

  'clang-analyzer-core.NullDereference'
  'int F(bool b) { int* p = nullptr; if (b) return 0; return *p; }'
  'int F(bool b) { int v = 1; int* p = &v; if (b) return 0; return *p; }'

  'clang-analyzer-cplusplus.NewDeleteLeaks'
  'int F() { int* p = new int(4); return *p; }'
  'int F() { int* p = new int(4); int v = *p; delete p; return v; }'

  'readability-misleading-indentation'
  'int F(int a, int b) {
  if (a > 0)
    b = 1;
    a = 2;
  return a + b;
}'
  'int F(int a, int b) {
  if (a > 0) b = 1;
  a = 2;
  return a + b;
}'

  'cppcoreguidelines-virtual-class-destructor'
  'struct Base { virtual int F() = 0; };
struct Derived : Base { int F() override { return 1; } };
void Drop(Base* b) { delete b; }'
  'struct Base { virtual ~Base() = default; virtual int F() = 0; };
struct Derived : Base { int F() override { return 1; } };
void Drop(Base* b) { delete b; }'
)

failed=0
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  check=${cases[i]}
  printf '%s\n' "${cases[i + 1]}" >"$dir/fault.cpp"
  printf '%s\n' "${cases[i + 2]}" >"$dir/sound.cpp"
  if out=$(tidy "$dir/fault.cpp"); then
    echo "$check: the fault passed" >&2
    failed=1
  elif ! grep -q "error: .*\[$check" <<<"$out"; then
    echo "$check: the fault failed without that check's error:" >&2
    echo "$out" >&2
    failed=1
  fi
  if ! out=$(tidy "$dir/sound.cpp"); then
    echo "$check: the code without the fault was refused:" >&2
    echo "$out" >&2
    failed=1
  fi
done
exit "$failed"
