// Holders for the module's texts: a host string (one the module made for a
// call, or one received from the host, or one joined from several texts),
// and the platform's string equality.
#pragma once

#include "Frame/Platform.h"

namespace kvsuite {

// A view of a text up to its first NUL character.
struct TextView {
  const WCHAR* data;
  UINT length;
};

// The whole of a NUL-terminated text.
TextView ViewOf(const WCHAR* text);

// A constant text of the module, its length counted when it is compiled. The
// module's constants hold no NUL.
template <unsigned long long kSize>
constexpr TextView Constant(const WCHAR (&text)[kSize]) {
  return TextView{text, static_cast<UINT>(kSize - 1)};
}

// Owns one host string and frees it with the platform's allocator.
class HostString {
 public:
  HostString() = default;
  explicit HostString(BSTR adopted) : value_(adopted) {}
  ~HostString() { Reset(); }
  HostString(HostString&& other) noexcept : value_(other.value_) { other.value_ = nullptr; }
  HostString& operator=(HostString&& other) noexcept;
  HostString(const HostString&) = delete;
  HostString& operator=(const HostString&) = delete;

  // A copy of `text` up to its first NUL; empty (null) when it cannot be allocated.
  static HostString FromText(const WCHAR* text);
  static HostString FromText(TextView text);
  // `parts` one after the other in one host string, allocated once; empty
  // when it cannot be allocated.
  static HostString Join(const TextView* parts, UINT count);
  // An 8-bit constant through the thread's ANSI code page; empty when the
  // string cannot be allocated or the conversion comes out short.
  static HostString FromNarrow(const char* text);

  BSTR get() const { return value_; }
  explicit operator bool() const { return value_ != nullptr; }
  // Frees the string held and hands out the address of the now empty slot,
  // so that the value held before is not leaked when the host fills it.
  BSTR* Receive();
  void Reset();
  // The value up to its first NUL; an absent value is the empty text.
  TextView Text() const;

 private:
  BSTR value_ = nullptr;
};

// Whether a received value equals `constant`: the platform's locale-aware,
// case-sensitive comparison under the user's default locale, the constant made
// into a host string for it. An absent value equals the empty string only.
HRESULT Equals(const HostString& value, const WCHAR* constant, bool* equal);
HRESULT Equals(const HostString& value, TextView constant, bool* equal);

}  // namespace kvsuite
