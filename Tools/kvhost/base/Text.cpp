#include "Text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "setuphostsim/Text.h"

namespace kvhost {

std::string Utf8(const std::u16string& utf16) {
  // ASCII, most of what kvhost shows, is its own UTF-8: copied, not converted.
  std::string ascii(utf16.size(), '\0');
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    if (utf16[i] >= 0x80) return sim::ToUtf8(utf16).text;
    ascii[i] = static_cast<char>(utf16[i]);
  }
  return ascii;
}

std::u16string Utf16(const std::string& utf8) { return sim::ToUtf16(utf8).text; }

namespace {

// Characters that a reader would not see as themselves: the controls (C0,
// DEL, C1), and the format characters that reorder or hide text around them:
// the bidirectional marks, embeddings, overrides and isolates, the zero-width
// characters and the byte order mark. A name such as "invoice\u202etxt.exe"
// would otherwise show as something else, and pull what follows it along.
struct CodeRange {
  unsigned first;
  unsigned last;
};
constexpr CodeRange kHidden[] = {
    {0x00, 0x1F},     {0x7F, 0x9F},     {0x061C, 0x061C}, {0x180E, 0x180E}, {0x200B, 0x200F},
    {0x2028, 0x202E}, {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
};

// The character at `i` of well-formed UTF-8 and its length in bytes.
std::size_t CharacterAt(const std::string& utf8, std::size_t i, unsigned* code) {
  const auto lead = static_cast<unsigned char>(utf8[i]);
  const std::size_t want = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // A text cut inside a character ends where the text does.
  const std::size_t length = std::min(want, utf8.size() - i);
  unsigned value = want == 1 ? lead : lead & (0x3Fu >> (want - 1));
  for (std::size_t k = 1; k < length; ++k) value = value << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
  *code = value;
  return length;
}

bool Hidden(unsigned code) {
  for (const CodeRange& range : kHidden) {
    if (code >= range.first && code <= range.last) return true;
  }
  return false;
}

std::string Escape(unsigned code) {
  switch (code) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", code);
  return escape;
}

// `utf8` with each hidden character that `escaped` accepts written as an escape.
template <typename Accept>
std::string EscapeHidden(const std::string& utf8, Accept escaped) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    // Printable ASCII, most of any text, is never hidden: taken a run at a time.
    std::size_t plain = i;
    while (plain < utf8.size() && utf8[plain] >= 0x20 && utf8[plain] < 0x7F) ++plain;
    if (plain != i) {
      out.append(utf8, i, plain - i);
      i = plain;
      continue;
    }
    unsigned code = 0;
    const std::size_t length = CharacterAt(utf8, i, &code);
    if (Hidden(code) && escaped(code)) {
      out += Escape(code);
    } else {
      out.append(utf8, i, length);
    }
    i += length;
  }
  return out;
}

// Printable ASCII alone: well-formed, with nothing to escape but JSON's own two.
bool PrintableAscii(const std::string& text, bool quotes) {
  for (const char c : text) {
    if (c < 0x20 || c >= 0x7F || (quotes && (c == '"' || c == '\\'))) return false;
  }
  return true;
}

}  // namespace

std::string Quoted(const std::u16string& text) {
  const std::string utf8 = Utf8(text);
  if (PrintableAscii(utf8, /*quotes=*/true)) return '"' + utf8 + '"';
  return EscapeC1(nlohmann::ordered_json(utf8).dump());  // the variant of the library kvhost compiles (JsonText.h)
}

std::string Plain(const std::string& text) {
  if (PrintableAscii(text, /*quotes=*/false)) return text;
  return EscapeHidden(Utf8(Utf16(text)), [](unsigned) { return true; });
}

// A JSON writer escapes the C0 controls already, as \n or \u001b.
std::string EscapeC1(const std::string& json) {
  return EscapeHidden(json, [](unsigned code) { return code >= 0x20; });
}

std::string EscapeFormat(const std::string& utf8) {
  return EscapeHidden(utf8, [](unsigned code) { return code > 0x9F; });
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

BSTR ToHost(const std::u16string& text) {
  return SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()), static_cast<UINT>(text.size()));
}

std::string ValueText(const std::optional<std::u16string>& value) { return value ? Quoted(*value) : "(not set)"; }

std::string LabelValue(const std::optional<std::u16string>& value) {
  constexpr std::size_t kShown = 40;  // characters
  if (!value) return ValueText(value);
  std::size_t characters = 0;
  std::size_t cut = value->size();
  for (std::size_t i = 0; i < value->size(); ++i) {
    const bool trailingSurrogate = (*value)[i] >= 0xDC00 && (*value)[i] <= 0xDFFF && i > 0 &&
                                   (*value)[i - 1] >= 0xD800 && (*value)[i - 1] <= 0xDBFF;
    if (trailingSurrogate) continue;
    if (characters++ == kShown) cut = i;
  }
  if (characters <= kShown + 3) return Quoted(*value);
  return Quoted(value->substr(0, cut)) + "... (" + std::to_string(characters) + " characters)";
}

std::size_t Columns(char32_t c) {
  // Two in the wide and full-width blocks (CJK, Hangul, kana, full-width forms), which start at U+1100.
  if (c < 0x1100) return 1;
  constexpr std::pair<char32_t, char32_t> kWide[] = {
      {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xA000, 0xA4CF},
      {0xAC00, 0xD7A3}, {0xF900, 0xFAFF}, {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD}};
  for (const auto& [first, last] : kWide) {
    if (c >= first && c <= last) return 2;
  }
  return 1;
}

std::pair<std::size_t, char32_t> CodePoint(const std::string& utf8, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(at + i < utf8.size() ? utf8[at + i] : 0); };
  const unsigned char lead = byte(0);
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) c = c << 6 | (byte(i) & 0x3F);
  return {length, c};
}

std::size_t Width(const std::string& utf8) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto [length, c] = CodePoint(utf8, at);
    width += Columns(c);
    at += length;
  }
  return width;
}

std::size_t WithinColumns(const std::string& utf8, std::size_t columns) {
  std::size_t taken = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const auto [length, c] = CodePoint(utf8, at);
    taken += Columns(c);
    if (taken > columns) return at;
    at += length;
  }
  return utf8.size();
}

std::string Join(const std::vector<std::string>& parts, const std::string& between) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : between) + part;
  return text;
}

std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t found = text.find(at, start);
    parts.push_back(text.substr(start, found == std::string::npos ? std::string::npos : found - start));
    if (found == std::string::npos) return parts;
    start = found + 1;
  }
}

}  // namespace kvhost
