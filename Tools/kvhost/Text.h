// Text for kvhost's users: the module speaks UTF-16 host strings, users read
// and write UTF-8.
#pragma once

#include <string>

#include "Frame/Platform.h"

// What kvhost shows and reads: the simulator's conversion, each ill-formed
// part (a malformed sequence, an unpaired surrogate) shown as U+FFFD.
std::string Utf8(const std::u16string& utf16);
std::u16string Utf16(const std::string& utf8);

// A value as users read it in a trace: a JSON string literal, so that line
// feeds, NULs and quotes stay visible.
std::string Quoted(const std::u16string& text);
std::string Lower(std::string text);

// A new host string holding `text`, for the module to own; null if it cannot be allocated.
BSTR ToHost(const std::u16string& text);
