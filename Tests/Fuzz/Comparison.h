// The platform's comparison of a received value with one of the module's
// constants, as the fuzzer's rules model it: locale-aware, on Windows as in
// the native layer, which ignores the characters without a weight (U+00AD,
// U+FEFF and embedded NULs among them), holds an empty text equal only to an
// empty one, and a text that starts with NUL equal only to another that does.
#pragma once

#include <string>

bool PlatformEquals(const std::u16string& value, const std::u16string& constant);
