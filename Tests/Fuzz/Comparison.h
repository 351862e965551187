// The platform's comparison of a received value with one of the module's
// constants, as the fuzzer's rules model it: locale-aware, on Windows as in
// the native layer, which ignores the characters without a weight (U+00AD,
// U+FEFF and embedded NULs among them) and takes a text that starts with a
// NUL as empty.
#pragma once

#include <string>

bool PlatformEquals(const std::u16string& value, const std::u16string& constant);
