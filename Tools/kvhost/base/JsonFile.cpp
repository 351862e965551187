/*
 * Reads a file whole, then parses the text it kept.
 */
#include "JsonFile.h"

#include "Files.h"

namespace kvhost {

Json ReadJsonFile(const std::string& path, std::string* text) {
  *text = ReadWholeFile(path);
  return ParseJson(path, *text);
}

}  // namespace kvhost
