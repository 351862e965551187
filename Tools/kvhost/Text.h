// Text conversions for kvhost: the module speaks UTF-16 host strings, users
// read and write UTF-8.
#pragma once

#include <string>

#include "Frame/Platform.h"

// Malformed sequences and unpaired surrogates come out as U+FFFD.
std::string Utf8(const std::u16string& utf16);
std::u16string Utf16(const std::string& utf8);

// A value as users read it in a trace: a JSON string literal, so that line
// feeds, NULs and quotes stay visible.
std::string Quoted(const std::u16string& text);
std::string Lower(std::string text);

// The whole host string, embedded NULs included; an absent one is empty.
std::u16string FromHost(BSTR text);
// A new host string holding `text`, for the module to own; null if it cannot be allocated.
BSTR ToHost(const std::u16string& text);
