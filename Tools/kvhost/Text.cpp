/*
 * Converts text between UTF-16 and UTF-8 and makes control characters visible. Plain and EscapeC1
 * run the same scan: ControlAt finds a control character and its length, Escape spells it, and
 * other bytes are copied as they are. Quoted chains Utf8, the JSON dump and EscapeC1.
 */
#include "Text.h"

#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "setuphostsim/Text.h"

std::string Utf8(const std::u16string& utf16) { return sim::ToUtf8(utf16).text; }

std::u16string Utf16(const std::string& utf8) { return sim::ToUtf16(utf8).text; }

namespace {

// The UTF-8 control character (C0, DEL, C1) at `i`, and its length in bytes; 0 if none is there.
std::size_t ControlAt(const std::string& utf8, std::size_t i, unsigned* code) {
  const auto byte = static_cast<unsigned char>(utf8[i]);
  if (byte < 0x20 || byte == 0x7F) {
    *code = byte;
    return 1;
  }
  // U+0080 to U+009F take two bytes in UTF-8, 0xC2 and then a byte equal to the code: C2 85 is
  // U+0085. A lone 0xC2 at the end is no match.
  if (byte == 0xC2 && i + 1 < utf8.size()) {
    const auto next = static_cast<unsigned char>(utf8[i + 1]);
    if (next >= 0x80 && next <= 0x9F) {
      *code = next;
      return 2;
    }
  }
  return 0;
}

std::string Escape(unsigned code) {
  switch (code) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
  }
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", code);
  return escape;
}

}  // namespace

std::string Quoted(const std::u16string& text) { return EscapeC1(nlohmann::json(Utf8(text)).dump()); }

std::string Plain(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned code = 0;
    const std::size_t length = ControlAt(utf8, i, &code);
    if (length == 0) {
      out += utf8[i++];
      continue;
    }
    out += Escape(code);
    i += length;
  }
  return out;
}

std::string EscapeC1(const std::string& json) {
  std::string out;
  for (std::size_t i = 0; i < json.size();) {
    unsigned code = 0;
    const std::size_t length = ControlAt(json, i, &code);
    // Codes below 0x20 stay: a JSON dump has already escaped those inside strings, so the ones
    // left are line feeds of its layout.
    if (length == 0 || code < 0x20) {
      out += json[i++];
      continue;
    }
    out += Escape(code);
    i += length;
  }
  return out;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

BSTR ToHost(const std::u16string& text) {
  // The length is passed along, so a NUL inside the text does not end it.
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
}
