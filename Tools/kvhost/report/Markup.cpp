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
  if (byte >= 0x20 && byte < 0x7F) return 0;  // printable ASCII, most of a report, is what it is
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

namespace {

// What the bytes of printable ASCII become in HTML: their references, else themselves (null).
struct HtmlReferences {
  const char* of[0x80] = {};
  constexpr HtmlReferences() {
    for (const auto& row : kReferences) {
      if (row.html != nullptr) of[static_cast<unsigned char>(row.character)] = row.html;
    }
  }
};
constexpr HtmlReferences kHtmlReferences;

// The text from a byte that printable ASCII does not hold on: ill-formed parts
// as U+FFFD, control and format characters written as escapes, then references.
std::string EscapedRest(const std::string& utf8, bool lineFeeds) {
  const std::string valid = Utf8(Utf16(utf8));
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

}  // namespace

void AppendHtml(const std::string& utf8, bool lineFeeds, std::string* out) {
  // Printable ASCII (and kept line feeds), most of a page's text, goes by the
  // table in one pass, a run of bytes that are their own escape at a time;
  // the rest of a text from its first other byte takes the long way. A text
  // splits so at a character of its own, which Plain and the conversion leave
  // where it stands: both ways give the same bytes.
  const auto own = [](unsigned char byte) {
    return byte >= 0x20 && byte < 0x7F && kHtmlReferences.of[byte] == nullptr;
  };
  out->reserve(out->size() + utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t run = i;
    while (run < utf8.size() && own(static_cast<unsigned char>(utf8[run]))) ++run;
    out->append(utf8, i, run - i);
    if (run == utf8.size()) return;
    const auto byte = static_cast<unsigned char>(utf8[run]);
    if (byte < 0x80 && kHtmlReferences.of[byte] != nullptr) {
      out->append(kHtmlReferences.of[byte]);
    } else if (byte == '\n' && lineFeeds) {
      out->push_back('\n');
    } else {
      out->append(EscapedRest(utf8.substr(run), lineFeeds));
      return;
    }
    i = run + 1;
  }
}

std::string HtmlEscape(const std::string& utf8, bool lineFeeds) {
  std::string out;
  AppendHtml(utf8, lineFeeds, &out);
  return out;
}

std::string XmlEscape(const std::string& utf8) {
  // A CI system shows names and messages as they are: a format character is
  // written as an escape, so that it cannot reorder what stands around it.
  return Escaped(EscapeFormat(Utf8(Utf16(utf8))), Dialect::kXml);
}

}  // namespace kvhost
