// A JSON file as kvhost reads it, a scenario or explore's output: within a cap
// on its size and on its nesting, each fault one InputError that says where.
#pragma once

#include <string>

#include "JsonText.h"

namespace kvhost {

// The file's document, at most kMaxFileBytes (Files.h) nested at most
// kMaxJsonDepth levels; the text read is left in *text. Throws what
// ReadWholeFile and ParseJson throw.
Json ReadJsonFile(const std::string& path, std::string* text);

}  // namespace kvhost
