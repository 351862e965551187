/*
 * Makes, joins, converts, measures and compares the strings exchanged with the host. Each factory
 * returns a null holder on failure, which callers test before use, and ownership moves from holder
 * to holder so that a string is freed once. Views own nothing and are valid while the text behind
 * them is.
 */
#include "Frame/HostString.h"

#include <algorithm>

namespace kvsuite {

namespace {

UINT LengthUpToNul(const WCHAR* text, UINT limit) {
  UINT n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

constexpr UINT kUnbounded = 0x7FFFFFFF;

}  // namespace

TextView ViewOf(const WCHAR* text) { return TextView{text, LengthUpToNul(text, kUnbounded)}; }

HostString& HostString::operator=(HostString&& other) noexcept {
  // Without this test, moving a holder onto itself would free the string it should keep.
  if (this != &other) {
    Reset();
    value_ = other.value_;
    other.value_ = nullptr;
  }
  return *this;
}

HostString HostString::FromText(const WCHAR* text) { return HostString(SysAllocString(text)); }

HostString HostString::FromText(TextView text) { return HostString(SysAllocStringLen(text.data, text.length)); }

HostString HostString::Join(const TextView* parts, UINT count) {
  UINT length = 0;
  for (UINT i = 0; i < count; ++i) {
    // Compares by subtraction because a sum could wrap: `length` never exceeds kUnbounded, so the
    // right side cannot go below zero.
    if (parts[i].length > kUnbounded - length) return HostString();
    length += parts[i].length;
  }
  HostString joined(SysAllocStringLen(nullptr, length));
  if (!joined) return joined;
  WCHAR* out = joined.get();
  for (UINT i = 0; i < count; ++i) out = std::copy_n(parts[i].data, parts[i].length, out);
  return joined;
}

HostString HostString::FromNarrow(const char* text) {
  const int needed =
      MultiByteToWideChar(CP_THREAD_ACP, /*flags=*/0, text, /*textLength=*/-1, nullptr, /*wideLength=*/0);
  if (needed <= 0) return HostString();
  // The count includes the terminator, which SysAllocStringLen adds by itself: "abc" needs 4, so 3
  // are requested and the conversion still has room for 4.
  HostString wide(SysAllocStringLen(nullptr, static_cast<UINT>(needed - 1)));
  if (!wide) return wide;
  const int converted = MultiByteToWideChar(CP_THREAD_ACP, /*flags=*/0, text, /*textLength=*/-1, wide.get(), needed);
  if (converted != needed) return HostString();
  return wide;
}

BSTR* HostString::Receive() {
  Reset();
  return &value_;
}

void HostString::Reset() {
  if (value_ != nullptr) SysFreeString(value_);
  value_ = nullptr;
}

TextView HostString::Text() const {
  if (value_ == nullptr) return TextView{KV_TEXT(""), 0};
  // The stored length bounds the scan: a 5-character value with a NUL at index 2 gives a view of
  // 2.
  return TextView{value_, LengthUpToNul(value_, SysStringLen(value_))};
}

HRESULT Equals(const HostString& value, const WCHAR* constant, bool* equal) {
  return Equals(value, ViewOf(constant), equal);
}

HRESULT Equals(const HostString& value, TextView constant, bool* equal) {
  HostString right = HostString::FromText(constant);
  if (!right) return E_OUTOFMEMORY;
  *equal = VarBstrCmp(value.get(), right.get(), LOCALE_USER_DEFAULT, /*flags=*/0) == VARCMP_EQ;
  return S_OK;
}

}  // namespace kvsuite
