// A JSON file as kvhost reads it, a scenario or explore's output: within a cap
// on its size and on its nesting, each fault one InputError that says where.
#pragma once

#include <cstddef>
#include <string>

#include "JsonText.h"

namespace kvhost {

// A file fed by mistake (a log, /dev/zero) is refused at this size.
constexpr std::size_t kMaxFileBytes = 32u << 20;

// The file's text, in *text; throws InputError "FILE: cannot be read" or "FILE: larger than 32 MiB...".
void ReadTextFile(const std::string& path, std::string* text);
// Throws InputError "FILE:LINE:COLUMN: what is wrong" for a text ParseJson refuses.
Json ParseJsonText(const std::string& path, const std::string& text);
// Both: at most kMaxFileBytes, nested at most kMaxJsonDepth levels; the text read is left in *text.
Json ReadJsonFile(const std::string& path, std::string* text);
[[noreturn]] void TooLarge(const std::string& path);

}  // namespace kvhost
