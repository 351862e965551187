// The platform's comparison of a received value with one of the module's
// constants, as the fuzzer's rules model it: exact in the native layer; on
// Windows locale-aware, which ignores U+00AD, U+FEFF and embedded NULs and
// takes a text that starts with a NUL as empty.
#pragma once

#include <string>

bool PlatformEquals(const std::u16string& value, const std::u16string& constant, bool exact);
