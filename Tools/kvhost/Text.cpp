#include "Text.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "setuphostsim/Text.h"

std::string Utf8(const std::u16string& utf16) { return sim::ToUtf8(utf16).text; }

std::u16string Utf16(const std::string& utf8) { return sim::ToUtf16(utf8).text; }

std::string Quoted(const std::u16string& text) { return nlohmann::json(Utf8(text)).dump(); }

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

BSTR ToHost(const std::u16string& text) {
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
}
