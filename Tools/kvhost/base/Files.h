// Whole-file reads and writes by UTF-8 path, in binary: the bytes as they are.
// A file that cannot be read or written is an InputError that names the file
// and gives the system's reason.
#pragma once

#include <cstddef>
#include <string>

namespace kvhost {

// A file fed by mistake (a log, /dev/zero) is refused at this size: no file
// that kvhost reads comes near it.
constexpr std::size_t kMaxFileBytes = 32u << 20;

// The file's bytes. Throws InputError "PATH: cannot be read: REASON", or
// TooLarge's once more than kMaxFileBytes are read (and no more is read: a
// device such as /dev/zero never ends).
std::string ReadWholeFile(const std::string& path);
// The file's first `bytes` bytes (all of a shorter file); throws as ReadWholeFile.
std::string ReadFileStart(const std::string& path, std::size_t bytes);
// Throws InputError "PATH: cannot be written: REASON".
void WriteWholeFile(const std::string& path, const std::string& contents);
// Throws InputError "PATH: larger than 32 MiB, more than a scenario can be".
[[noreturn]] void TooLarge(const std::string& path);

}  // namespace kvhost
