// Whole-file reads and writes by UTF-8 path, in binary: the bytes as they are.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace kvhost {

// False when the file cannot be read, or holds more than `limit` bytes (then
// `*tooLarge` is set, if given, and no more than limit + 1 bytes were read:
// a device such as /dev/zero never ends).
bool ReadWholeFile(const std::string& path, std::string* contents,
                   std::size_t limit = std::numeric_limits<std::size_t>::max(), bool* tooLarge = nullptr);
bool WriteWholeFile(const std::string& path, const std::string& contents);

}  // namespace kvhost
