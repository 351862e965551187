// Text between UTF-8, in which people and files write, and UTF-16, in which
// the module's host strings travel. A conversion never fails quietly: it says
// where its input first stopped being well-formed, and each ill-formed part
// (a malformed, overlong or cut-short sequence, an unpaired surrogate) comes
// out as U+FFFD, so that the caller can refuse the text or show it as it is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Frame/HostApi.h"  // BSTR, the host strings' type

namespace sim {

template <typename String>
struct Converted {
  static constexpr std::size_t kWellFormed = static_cast<std::size_t>(-1);
  String text;
  // The offset of the first ill-formed part in the input (a byte of UTF-8, a
  // unit of UTF-16), or kWellFormed.
  std::size_t firstIllFormed = kWellFormed;
  bool ok() const { return firstIllFormed == kWellFormed; }
};

Converted<std::u16string> ToUtf16(std::string_view utf8);
Converted<std::string> ToUtf8(std::u16string_view utf16);

// The whole host string, embedded NULs included; an absent one is empty.
std::u16string FromHost(BSTR text);

}  // namespace sim
