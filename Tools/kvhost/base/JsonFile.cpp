#include "JsonFile.h"

#include "Errors.h"
#include "Files.h"

namespace kvhost {

[[noreturn]] void TooLarge(const std::string& path) {
  throw InputError(path + ": larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB, more than a scenario can be");
}

void ReadTextFile(const std::string& path, std::string* text) {
  bool tooLarge = false;
  if (ReadWholeFile(path, text, kMaxFileBytes, &tooLarge)) return;
  if (tooLarge) TooLarge(path);
  throw InputError(path + ": cannot be read");
}

// "FILE:LINE:COLUMN: what is wrong" for a text that is not a document kvhost reads.
Json ParseJsonText(const std::string& path, const std::string& text) {
  try {
    return ParseJson(text);
  } catch (const JsonTextProblem& problem) {
    throw InputError(path + ":" + PositionText(PositionOf(text, problem.byte)) + ": " + problem.message);
  }
}

Json ReadJsonFile(const std::string& path, std::string* text) {
  ReadTextFile(path, text);
  return ParseJsonText(path, *text);
}

}  // namespace kvhost
