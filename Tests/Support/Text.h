// Conversions between the tests' UTF-8 texts and host strings. A text that
// is not well-formed (a slip in a test's literal, or a lone surrogate the
// module passed on) fails the running test and says where, rather than being
// compared in a mangled form.
#pragma once

#include <string>

#include "Frame/Platform.h"

std::u16string Utf16(const std::string& utf8);
std::string Utf8(const std::u16string& utf16);
// The whole host string, embedded NULs included; an absent one is empty.
std::u16string FromHostString(BSTR text);
inline const WCHAR* AsWide(const std::u16string& text) { return reinterpret_cast<const WCHAR*>(text.c_str()); }
