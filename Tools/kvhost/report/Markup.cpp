#include "Markup.h"

#include <cstdio>

#include "Text.h"

namespace kvhost {

namespace {

enum class Dialect { kHtml, kXml };

constexpr struct {
  char character;
  const char* html;  // null: HTML text has none left by then (Plain escapes the controls)
  const char* xml;
} kReferences[] = {
    {'&', "&amp;", "&amp;"},   {'<', "&lt;", "&lt;"},    {'>', "&gt;", "&gt;"},   {'"', "&quot;", "&quot;"},
    {'\'', "&#39;", "&apos;"}, {'\n', nullptr, "&#10;"}, {'\t', nullptr, "&#9;"}, {'\r', nullptr, "&#13;"},
};

const char* ReferenceOf(char c, Dialect dialect) {
  for (const auto& row : kReferences) {
    if (row.character == c) return dialect == Dialect::kHtml ? row.html : row.xml;
  }
  return nullptr;
}

// What XML cannot hold or a terminal acts on, at `i`: appended as U+FFFD or a
// reference, with the bytes it took; 0 for an ordinary byte.
std::size_t XmlOnly(const std::string& valid, std::size_t i, std::string* out) {
  const auto byte = static_cast<unsigned char>(valid[i]);
  const auto next = i + 1 < valid.size() ? static_cast<unsigned char>(valid[i + 1]) : 0;
  if (byte < 0x20) {
    // XML 1.0 has no place for the other C0 controls, nor for U+FFFE and U+FFFF.
    *out += "\xEF\xBF\xBD";
    return 1;
  }
  if (byte == 0x7F || (byte == 0xC2 && next >= 0x80 && next <= 0x9F)) {
    // Allowed, but a terminal acts on them: written as references.
    char reference[8];
    std::snprintf(reference, sizeof reference, "&#x%X;", byte == 0x7F ? 0x7Fu : static_cast<unsigned>(next));
    *out += reference;
    return byte == 0x7F ? 1 : 2;
  }
  if (valid.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < valid.size() &&
      (valid[i + 2] == '\xBE' || valid[i + 2] == '\xBF')) {
    *out += "\xEF\xBF\xBD";
    return 3;
  }
  return 0;
}

std::string Escaped(const std::string& valid, Dialect dialect) {
  std::string out;
  out.reserve(valid.size() + 16);
  for (std::size_t i = 0; i < valid.size();) {
    if (const char* reference = ReferenceOf(valid[i], dialect)) {
      out += reference;
      ++i;
    } else if (const std::size_t taken = dialect == Dialect::kXml ? XmlOnly(valid, i, &out) : 0) {
      i += taken;
    } else {
      out += valid[i++];
    }
  }
  return out;
}

}  // namespace

std::string HtmlEscape(const std::string& utf8, bool lineFeeds) {
  // Printable ASCII without a character markup gives a meaning to, most of a
  // page's text, is its own escape.
  bool asItIs = true;
  bool ascii = true;
  for (const char c : utf8) {
    ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    asItIs = asItIs && c >= 0x20 && c < 0x7F && ReferenceOf(c, Dialect::kHtml) == nullptr;
  }
  if (asItIs) return utf8;
  // ASCII is well-formed already; other text goes through UTF-16 and back, each ill-formed part U+FFFD.
  const std::string valid = ascii ? utf8 : Utf8(Utf16(utf8));
  std::string plain;
  if (lineFeeds) {
    for (std::size_t start = 0;;) {
      const std::size_t feed = valid.find('\n', start);
      plain += Plain(valid.substr(start, feed == std::string::npos ? std::string::npos : feed - start));
      if (feed == std::string::npos) break;
      plain += '\n';
      start = feed + 1;
    }
  } else {
    plain = Plain(valid);
  }
  return Escaped(plain, Dialect::kHtml);
}

std::string XmlEscape(const std::string& utf8) {
  // A CI system shows names and messages as they are: a format character is
  // written as an escape, so that it cannot reorder what stands around it.
  return Escaped(EscapeFormat(Utf8(Utf16(utf8))), Dialect::kXml);
}

}  // namespace kvhost
